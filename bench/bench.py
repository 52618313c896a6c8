#!/usr/bin/env python3
"""Benchmark of the preprocessor against the C preprocessor on a workload of
the same size.

Generates, deterministically, into a work directory:
  rules.ch      about a hundred rules of every kind
  program.prg   N lines using them in realistic proportions
  plain.prg     N lines of plain statements, no directives (pass-through)
  program.c     N lines of C with macro calls, for `cpp -P`
and times `qvpp` and `cpp -P` side by side, several times, printing medians,
ratios, peak memory and the time at twice the line count.

Usage: bench.py QVPP_EXECUTABLE [--lines N] [--runs R] [--work DIR]
"""
import argparse
import os
import random
import resource
import statistics
import subprocess
import sys
import time

FIELDS = ["CUSTNO", "NAME", "CITY", "ZIP", "BALANCE", "LIMIT", "PHONE", "EMAIL"]
TABLES = ["customer", "orders", "items", "stock", "vendor", "ledger"]


def make_header():
    lines = ["// Generated benchmark header"]
    for i in range(30):
        lines.append(f"#define K_{i:02d}  {i * 7 + 1}")
    lines += [
        "#define MAXOF(a, b)   iif((a) > (b), (a), (b))",
        "#define MINOF(a, b)   iif((a) < (b), (a), (b))",
        "#define SQR(x)        ((x) * (x))",
        "#define CLAMP(x, l, h) MAXOF(l, MINOF(x, h))",
        "#define ISEMPTY(x)    (Len(AllTrim(x)) == 0)",
        "#define TWICE(x)      ((x) + (x))",
        "#define HALF(x)       ((x) / 2)",
        "#define INRANGE(x, l, h) ((x) >= (l) .and. (x) <= (h))",
        "#define PCT(a, b)     ((a) * 100 / (b))",
        "#define NVL(a, b)     iif(a == NIL, b, a)",
    ]
    for i in range(15):
        lines.append(f"#xtranslate GetField{i}(<x>) => FieldGet(FieldPos(<\"x\">) + {i})")
    lines += [
        "#command ? [<list,...>] => QOut( <list> )",
        "#command ?? [<list,...>] => QQOut( <list> )",
        "#command @ <row>, <col> SAY <exp> [PICTURE <pic>] [COLOR <clr>] => "
        "DevPos( <row>, <col> ) ; DevOutPict( <exp>, <pic> [, <clr>] )",
        "#command @ <row>, <col> GET <var> [PICTURE <pic>] [VALID <valid>] [WHEN <when>] => "
        "SetPos( <row>, <col> ) ; AAdd( GetList, _GET_( <var>, <\"var\">, <pic>, <{valid}>, <{when}> ) )",
        "#command USE <(db)> [VIA <rdd>] [ALIAS <a>] [<new: NEW>] [<ex: EXCLUSIVE>] [<sh: SHARED>] "
        "[<ro: READONLY>] [INDEX <(index1)> [, <(indexn)>]] => "
        "dbUseArea( <.new.>, <rdd>, <(db)>, <(a)>, iif(<.sh.> .or. <.ex.>, !<.ex.>, NIL), <.ro.> ) "
        "[; dbSetIndex( <(index1)> )] [; dbSetIndex( <(indexn)> )]",
        "#command USE => dbCloseArea()",
        "#command SELECT <area> => dbSelectArea( <(area)> )",
        "#command SKIP [<n>] [ALIAS <a>] => iif( <.a.>, (<a>)->( dbSkip(<n>) ), dbSkip(<n>) )",
        "#command GO TOP => dbGoTop()",
        "#command GO BOTTOM => dbGoBottom()",
        "#command GOTO <n> => dbGoto(<n>)",
        "#command APPEND BLANK => dbAppend()",
        "#command REPLACE [ <f1> WITH <x1> [, <fn> WITH <xn>] ] => "
        "_FIELD-><f1> := <x1> [; _FIELD-><fn> := <xn>]",
        "#command DELETE => dbDelete()",
        "#command RECALL => dbRecall()",
        "#command PACK => __dbPack()",
        "#command ZAP => __dbZap()",
        "#command COMMIT => dbCommitAll()",
        "#command UNLOCK => dbUnlock()",
        "#command SEEK <exp> [<soft: SOFTSEEK>] => dbSeek( <exp>, iif( <.soft.>, .T., NIL ) )",
        "#command SET ORDER TO <n> => ordSetFocus( <n> )",
        "#command SET FILTER TO <exp> => dbSetFilter( <{exp}>, <\"exp\"> )",
        "#command SET FILTER TO => dbClearFilter()",
        "#command SET DELETED <x:ON,OFF,&> => Set( _SET_DELETED, <(x)> )",
        "#command SET EXACT <x:ON,OFF,&> => Set( _SET_EXACT, <(x)> )",
        "#command SET CONFIRM <x:ON,OFF,&> => Set( _SET_CONFIRM, <(x)> )",
        "#command SET CURSOR <x:ON,OFF,&> => SetCursor( iif(Upper(<(x)>) == \"ON\", 1, 0) )",
        "#command SET COLOR TO [<*spec*>] => SetColor( #<spec> )",
        "#command SET DECIMALS TO <n> => Set( _SET_DECIMALS, <n> )",
        "#command CLEAR SCREEN => CLS",
        "#command CLS => Scroll() ; SetPos(0,0)",
        "#command CLOSE <alias> => <alias>->( dbCloseArea() )",
        "#command CLOSE DATABASES => dbCloseAll()",
        "#command CLOSE ALL => CloseAll()",
        "#command WAIT [<msg>] [TO <v>] => [<v> := ] __Wait( <msg> )",
        "#command ACCEPT [<msg>] TO <v> => <v> := __Accept( <msg> )",
        "#command STORE <v> TO <var1> [, <varN>] => <var1> := [ <varN> := ] <v>",
        "#command DEFAULT <v> TO <x> [, <vN> TO <xN>] => "
        "IF <v> == NIL ; <v> := <x> ; END [; IF <vN> == NIL ; <vN> := <xN> ; END]",
        "#command LOCATE FOR <for> [WHILE <while>] => __dbLocate( <{for}>, <{while}> )",
        "#command CONTINUE => __dbContinue()",
        "#command COUNT TO <v> [FOR <for>] => <v> := 0 ; dbEval( {|| <v>++}, <{for}> )",
        "#command SUM <x> TO <v> [FOR <for>] => <v> := 0 ; dbEval( {|| <v> += <x>}, <{for}> )",
        "#command INDEX ON <key> TO <(file)> [<u: UNIQUE>] => "
        "dbCreateIndex( <(file)>, <\"key\">, <{key}>, iif( <.u.>, .T., NIL ) )",
        "#command REINDEX => ordListRebuild()",
        "#command QUIT => __Quit()",
        "#command RELEASE <v,...> => __MVXRelease( <\"v\"> )",
        "#command ERASE <(file)> => FErase( <(file)> )",
        "#command KEYBOARD <c> => __Keyboard( <c> )",
        "#command BEEP => Tone(800, 1)",
    ]
    return lines


def command_line(rng, i):
    t = rng.choice(TABLES)
    f = rng.choice(FIELDS)
    forms = [
        lambda: f"? {f}, Str(nTotal, 10, 2), \"Row \" + LTrim(Str({i}))",
        lambda: f"@ {i % 24}, {i % 80} SAY {f} PICTURE \"@!\" COLOR \"W+/B\"",
        lambda: f"@ {i % 24}, 10 GET m{f} PICTURE \"999\" VALID m{f} > 0",
        lambda: f"USE {t} ALIAS {t[:3].upper()} NEW SHARED INDEX {t}1, {t}2",
        lambda: f"REPLACE {f} WITH m{f}, BALANCE WITH BALANCE + nAmount",
        lambda: "SKIP",
        lambda: f"SEEK m{f} SOFTSEEK",
        lambda: "SET DELETED ON",
        lambda: f"SET FILTER TO {f} > K_{i % 30:02d}",
        lambda: f"STORE 0 TO nA, nB, nC",
        lambda: f"INDEX ON {f} + Str(BALANCE) TO {t}1 UNIQUE",
        lambda: f"LOCATE FOR {f} == \"X\" WHILE !Eof()",
        lambda: f"SUM BALANCE TO nSum FOR {f} > 0",
        lambda: "GO TOP",
        lambda: f"SELECT {t}",
    ]
    return rng.choice(forms)()


def expression_line(rng, i):
    forms = [
        lambda: f"nVal := MAXOF(nA + K_{i % 30:02d}, nB) * SQR(nC)",
        lambda: f"x := GetField{i % 15}(cName) + CLAMP(nX, K_01, K_29)",
        lambda: f"IF INRANGE(nQty, K_02, K_{i % 30:02d}) .and. !ISEMPTY(cCode)",
        lambda: f"nPct := PCT(nPart, NVL(nWhole, 1)) + TWICE(K_{i % 30:02d})",
        lambda: f"aList[{i % 10 + 1}] := {{|x| HALF(x) + K_05}}",
    ]
    return rng.choice(forms)()


def make_program(n, seed=1):
    rng = random.Random(seed)
    out = []
    i = 0
    while len(out) < n:
        r = rng.random()
        i += 1
        if r < 0.33:
            out.append("   " + command_line(rng, i))
        elif r < 0.58:
            out.append("   " + expression_line(rng, i))
        elif r < 0.68:
            out.append(f"   // comment {i}: the totals are updated below")
        elif r < 0.76:
            out.append("")
        elif r < 0.82 and len(out) + 2 < n:
            out.append(f"   cMsg := \"part one \" + ;")
            out.append(f"           \"part two {i}\"")
        elif r < 0.86:
            out.append(f"   /* block comment {i} */ nCount++")
        else:
            out.append(f"   nCount := nCount + {i} ; cText := Upper(cText)")
    return out[:n]


def make_plain(n, seed=2):
    rng = random.Random(seed)
    out = []
    for i in range(n):
        out.append(rng.choice([
            f"   nTotal := nTotal + aItems[{i % 50 + 1}] * nRate",
            f"   cLine := Left(cBuffer, {i % 70 + 5}) + Space(2)",
            f"   QOut(cName, nValue, dDate)",
            f"   lOk := nValue > {i} .AND. !Empty(cCode)",
        ]))
    return out


def make_c(n, seed=3):
    rng = random.Random(seed)
    out = []
    for i in range(30):
        out.append(f"#define K_{i:02d} {i * 7 + 1}")
    out += [
        "#define MAXOF(a, b) ((a) > (b) ? (a) : (b))",
        "#define MINOF(a, b) ((a) < (b) ? (a) : (b))",
        "#define SQR(x) ((x) * (x))",
        "#define CLAMP(x, l, h) MAXOF(l, MINOF(x, h))",
        "#define TWICE(x) ((x) + (x))",
        "#define HALF(x) ((x) / 2)",
        "#define INRANGE(x, l, h) ((x) >= (l) && (x) <= (h))",
        "#define PCT(a, b) ((a) * 100 / (b))",
        "#define SAY(r, c, e) dev_pos(r, c); dev_out(e)",
        "#define REPLACE(f, v) field_put(#f, v)",
    ]
    while len(out) < n:
        i = len(out)
        r = rng.random()
        if r < 0.33:
            out.append(f"SAY({i % 24}, {i % 80}, name{i % 7}); REPLACE(BALANCE, amount + K_{i % 30:02d});")
        elif r < 0.58:
            out.append(f"v = MAXOF(a + K_{i % 30:02d}, b) * SQR(c) + CLAMP(x, K_01, K_29);")
        elif r < 0.68:
            out.append(f"// comment {i}: the totals are updated below")
        elif r < 0.76:
            out.append("")
        elif r < 0.86:
            out.append(f"/* block comment {i} */ count++;")
        else:
            out.append(f"count = count + {i}; text = upper(text);")
    return out[:n]


def write(path, lines):
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def timed(cmd, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times.append(time.perf_counter() - t0)
        if r.returncode != 0:
            sys.exit(f"command failed ({r.returncode}): {' '.join(cmd)}\n{r.stderr.decode(errors='replace')}")
    return statistics.median(times)


def peak_rss_kib(cmd):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        return int(r.stderr.decode().strip().splitlines()[-1])
    except (ValueError, IndexError):
        return -1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("qvpp")
    ap.add_argument("--lines", type=int, default=200000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default="bench-work")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    w = lambda name: os.path.join(a.work, name)

    write(w("rules.ch"), make_header())
    write(w("program.prg"), make_program(a.lines))
    write(w("program2x.prg"), make_program(a.lines * 2))
    write(w("plain.prg"), make_plain(a.lines))
    write(w("program.c"), make_c(a.lines))

    q = [a.qvpp, "-u", w("rules.ch"), "-o", w("program.ppo"), w("program.prg")]
    q2 = [a.qvpp, "-u", w("rules.ch"), "-o", w("program2x.ppo"), w("program2x.prg")]
    qp = [a.qvpp, "-o", w("plain.ppo"), w("plain.prg")]
    c = ["cpp", "-P", w("program.c"), "-o", w("program.i")]

    tq = timed(q, a.runs)
    tc = timed(c, a.runs)
    tq2 = timed(q2, a.runs)
    tp = timed(qp, a.runs)
    plain_mb = os.path.getsize(w("plain.prg")) / 1e6
    out_kib = os.path.getsize(w("program.ppo")) / 1024
    rss = peak_rss_kib(q)

    print(f"lines                       {a.lines}")
    print(f"qvpp rule-heavy (median)    {tq * 1000:9.1f} ms")
    print(f"cpp -P same size (median)   {tc * 1000:9.1f} ms")
    print(f"ratio qvpp / cpp            {tq / tc:9.3f}   (target <= 0.50)")
    print(f"qvpp at {2 * a.lines} lines      {tq2 * 1000:9.1f} ms")
    print(f"ratio 2x lines / 1x lines   {tq2 / tq:9.3f}   (target <= 2.1)")
    print(f"pass-through                {plain_mb / tp:9.1f} MB/s (target >= 300)")
    print(f"peak memory                 {rss:9d} KiB")
    print(f"output size                 {out_kib:9.0f} KiB")
    print(f"ratio peak memory / output  {rss / out_kib:9.3f}   (target <= 2)")


if __name__ == "__main__":
    main()

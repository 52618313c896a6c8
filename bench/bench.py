#!/usr/bin/env python3
"""Benchmark of the preprocessor against the C preprocessor on a workload of
the same size.

Generates, deterministically, into a work directory:
  rules.ch       about a hundred rules of every kind
  program.prg    N lines using them: a third commands, a quarter expressions
                 with defines and translations, the rest comments, blank
                 lines, continued statements and plain statements
  program2x.prg  the same program at 2N lines
  plain.prg      N lines of plain statements, no directives (pass-through)
  program.c      N lines of C with macro calls in the same proportions, for
                 `cpp -P`
checks that the rule-heavy output is fully translated, then times `qvpp` and
`cpp -P` side by side, interleaved, several times, and prints medians,
ratios, throughput, peak memory and the time at twice the line count.

Usage: bench.py QVPP_EXECUTABLE [--lines N] [--runs R] [--work DIR] [--cpp CPP]
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

FIELDS = ["CUSTNO", "NAME", "CITY", "ZIP", "BALANCE", "LIMIT", "PHONE", "EMAIL"]
TABLES = ["customer", "orders", "items", "stock", "vendor", "ledger"]
VARS = ["nTotal", "nQty", "nPrice", "nCount", "cName", "cCode", "dDate", "lOk"]

# Constants a real application header would hold: key codes, colours, modes.
CONSTANTS = (
    [(f"K_F{i}", -i + 1 if i > 1 else 28) for i in range(1, 11)]
    + [("K_ESC", 27), ("K_ENTER", 13), ("K_UP", 5), ("K_DOWN", 24), ("K_LEFT", 19),
       ("K_RIGHT", 4), ("K_PGUP", 18), ("K_PGDN", 3), ("K_HOME", 1), ("K_END", 6)]
    + [("MODE_VIEW", 0), ("MODE_EDIT", 1), ("MODE_ADD", 2), ("MODE_DELETE", 3),
       ("MAX_ROWS", 24), ("MAX_COLS", 80), ("PAGE_SIZE", 20), ("TAX_RATE", "0.19"),
       ("APP_NAME", '"Ledger"'), ("APP_VERSION", '"2.4"')]
)
CONSTANT_NAMES = [name for name, _ in CONSTANTS]

PSEUDO_FUNCTIONS = [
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
    "#define NETPRICE(p)   ((p) * (1 + TAX_RATE))",
    "#define ROWOF(n)      Min(n, MAX_ROWS - 1)",
]

TRANSLATES = [
    '#xtranslate FieldOf(<f>) => FieldGet(FieldPos(<"f">))',
    '#xtranslate IsNil(<x>) => (<x> == NIL)',
    '#xtranslate Default(<x>, <v>) => iif(<x> == NIL, <v>, <x>)',
    '#xtranslate Between(<x>, <lo>, <hi>) => (<x> >= <lo> .and. <x> <= <hi>)',
    '#xtranslate AsString(<x>) => LTrim(Str(<x>))',
    '#xtranslate AliasOf(<a>, <f>) => (<a>)->(<f>)',
    '#xtranslate Block(<x>) => <{x}>',
    '#xtranslate Quoted(<x>) => <"x">',
    '#xtranslate Rounded(<x>) => Round(<x>, 2)',
    '#xtranslate Flag(<x>) => <.x.>',
    '#translate Upcase(<x>) => Upper(<x>)',
    '#translate Blank(<x>) => Space(<x>)',
    '#translate Position(<r>, <c>) => SetPos(<r>, <c>)',
]

COMMANDS = [
    "#command ? [<list,...>] => QOut( <list> )",
    "#command ?? [<list,...>] => QQOut( <list> )",
    "#command @ <row>, <col> SAY <exp> [PICTURE <pic>] [COLOR <clr>] => "
    "DevPos( <row>, <col> ) ; DevOutPict( <exp>, <pic> [, <clr>] )",
    "#command @ <row>, <col> GET <var> [PICTURE <pic>] [VALID <valid>] [WHEN <when>] => "
    "SetPos( <row>, <col> ) ; AAdd( GetList, _GET_( <var>, <\"var\">, <pic>, <{valid}>, <{when}> ) )",
    "#command @ <top>, <left> CLEAR TO <bottom>, <right> => Scroll( <top>, <left>, <bottom>, <right> )",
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
    "#command SET COLOR TO [<*colors*>] => SetColor( #<colors> )",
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
    "#xcommand DEFAULT_ON <v> => IF <v> == NIL ; <v> := .T. ; END",
    "#xcommand TRY_LOCK <a> => WHILE !(<a>)->( dbRLock() ) ; Inkey(0.1) ; END",
]


def make_header():
    lines = ["// Generated benchmark header"]
    lines += [f"#define {name:<12} {value}" for name, value in CONSTANTS]
    lines += PSEUDO_FUNCTIONS + TRANSLATES + COMMANDS
    return lines


def rule_count():
    return len(CONSTANTS) + len(PSEUDO_FUNCTIONS) + len(TRANSLATES) + len(COMMANDS)


def command_line(rng, i):
    """One command statement. Forms are weighted by how often such commands
    appear in application code; optional clauses vary in presence and order."""
    t = rng.choice(TABLES)
    f = rng.choice(FIELDS)
    f2 = rng.choice(FIELDS)
    v = rng.choice(VARS)
    k = rng.choice(CONSTANT_NAMES[:20])
    row, col = i % 24, (i * 7) % 80

    def say():
        clauses = []
        if rng.random() < 0.6:
            clauses.append('PICTURE "@!"')
        if rng.random() < 0.4:
            clauses.append('COLOR "W+/B"')
        rng.shuffle(clauses)
        return " ".join([f"@ {row}, {col} SAY {f}"] + clauses)

    def get():
        clauses = ['PICTURE "999"'] if rng.random() < 0.7 else []
        if rng.random() < 0.5:
            clauses.append(f"VALID m{f} > 0")
        if rng.random() < 0.3:
            clauses.append(f"WHEN nMode == MODE_EDIT")
        rng.shuffle(clauses)
        return " ".join([f"@ {row}, {col} GET m{f}"] + clauses)

    def use():
        parts = [f"USE {t}"]
        opts = [f"ALIAS {t[:3].upper()}", "NEW", rng.choice(["SHARED", "EXCLUSIVE"])]
        if rng.random() < 0.2:
            opts.append("READONLY")
        if rng.random() < 0.5:
            opts.append(f"INDEX {t}1, {t}2" if rng.random() < 0.6 else f"INDEX {t}1")
        rng.shuffle(opts)
        return " ".join(parts + opts)

    def replace():
        n = rng.choice([1, 1, 2, 3])
        pairs = [f"{f} WITH m{f}", f"BALANCE WITH BALANCE + nAmount", f"{f2} WITH Upper(c{f2})"][:n]
        return "REPLACE " + ", ".join(pairs)

    forms = [
        (6, lambda: f'? {f}, Str(nTotal, 10, 2), "Row " + LTrim(Str({i}))'),
        (1, lambda: f"?? {v}"),
        (1, lambda: "?"),
        (8, say),
        (5, get),
        (1, lambda: f"@ {row}, 0 CLEAR TO MAX_ROWS - 1, MAX_COLS - 1"),
        (3, use),
        (1, lambda: "USE"),
        (3, lambda: f"SELECT {t}"),
        (2, lambda: "SKIP"),
        (1, lambda: f"SKIP {i % 5 + 1}"),
        (1, lambda: f"SKIP 1 ALIAS {t[:3].upper()}"),
        (2, lambda: "GO TOP"),
        (1, lambda: "GO BOTTOM"),
        (1, lambda: f"GOTO nRec{i % 9}"),
        (2, lambda: "APPEND BLANK"),
        (6, replace),
        (1, lambda: rng.choice(["DELETE", "RECALL", "COMMIT", "UNLOCK"])),
        (1, lambda: rng.choice(["PACK", "ZAP", "REINDEX", "BEEP"])),
        (3, lambda: f"SEEK m{f}" + (" SOFTSEEK" if rng.random() < 0.4 else "")),
        (2, lambda: f"SET ORDER TO {i % 3 + 1}"),
        (2, lambda: f"SET FILTER TO {f} > {k}"),
        (1, lambda: "SET FILTER TO"),
        (2, lambda: f"SET {rng.choice(['DELETED', 'EXACT', 'CONFIRM', 'CURSOR'])} {rng.choice(['ON', 'OFF'])}"),
        (1, lambda: 'SET COLOR TO W+/B, N/W'),
        (1, lambda: "SET DECIMALS TO 2"),
        (1, lambda: rng.choice(["CLEAR SCREEN", "CLS"])),
        (1, lambda: rng.choice([f"CLOSE {t[:3].upper()}", "CLOSE DATABASES", "CLOSE ALL"])),
        (1, lambda: rng.choice(['WAIT "Press a key"', 'WAIT "Continue?" TO cAnswer', "WAIT"])),
        (1, lambda: f'ACCEPT "Name: " TO c{f}'),
        (2, lambda: "STORE 0 TO nA, nB, nC"),
        (2, lambda: f"DEFAULT nMode TO MODE_VIEW, cTitle TO APP_NAME"),
        (1, lambda: "DEFAULT_ON lShow"),
        (2, lambda: f'LOCATE FOR {f} == "X"' + (" WHILE !Eof()" if rng.random() < 0.5 else "")),
        (1, lambda: "CONTINUE"),
        (1, lambda: f"COUNT TO nCount FOR {f} > 0"),
        (1, lambda: f"SUM BALANCE TO nSum FOR {f} > 0"),
        (1, lambda: f"INDEX ON {f} + Str(BALANCE) TO {t}1" + (" UNIQUE" if rng.random() < 0.3 else "")),
        (1, lambda: rng.choice(["RELEASE nA, nB", f"ERASE {t}.tmp", f"KEYBOARD Chr({k})", f"TRY_LOCK {t[:3].upper()}"])),
    ]
    weights = [w for w, _ in forms]
    return rng.choices(forms, weights)[0][1]()


def expression_line(rng, i):
    """A statement whose expressions use defines and translations."""
    k1, k2 = rng.choice(CONSTANT_NAMES[:20]), rng.choice(CONSTANT_NAMES[20:28])
    f = rng.choice(FIELDS)
    forms = [
        lambda: f"nVal := MAXOF(nA + {k1}, nB) * SQR(nC)",
        lambda: f"x := FieldOf({f}) + CLAMP(nX, {k1}, {k2})",
        lambda: f"IF INRANGE(nKey, {k1}, {k2}) .and. !ISEMPTY(cCode)",
        lambda: f"nPct := PCT(nPart, NVL(nWhole, 1)) + TWICE({k1})",
        lambda: f"aList[{i % 10 + 1}] := {{|x| HALF(x) + {k1}}}",
        lambda: f"nGross := Rounded(NETPRICE(nPrice) * nQty)",
        lambda: f"ELSEIF nKey == {k1} .or. nKey == {k2}",
        lambda: f"cText := Upcase(AsString(nCount)) + Blank(2) + Quoted({f})",
        lambda: f"nRow := ROWOF(nRow + 1) ; nMode := Default(nMode, {k2})",
        lambda: f"lValid := Between(nQty, 1, PAGE_SIZE) .and. !IsNil(dDate)",
        lambda: f"bFilter := Block({f} > {k1}) ; lFlag := Flag(lOk)",
        lambda: f"Position(MINOF(nRow, MAX_ROWS), 0) ; cVal := AliasOf({f[:3]}, {f})",
    ]
    return rng.choice(forms)()


def plain_statement(rng, i):
    v = rng.choice(VARS)
    return rng.choice([
        f"nCount := nCount + {i} ; cText := Upper(cText)",
        f"{v} := aItems[{i % 50 + 1}]",
        f"FOR nI := 1 TO Len(aItems)",
        "NEXT",
        "ENDIF",
        "DO WHILE !Eof()",
        "ENDDO",
        f"LOCAL nA := 0, nB := {i % 100}, cBuf := \"\"",
        f"RETURN {v}",
        f"AAdd(aList, {{ {v}, Date(), {i} }})",
    ])


def continued_statement(rng, i):
    """A statement continued over two lines with ';'."""
    f = rng.choice(FIELDS)
    return rng.choice([
        [f'cMsg := "part one " + ;', f'        "part two {i}"'],
        [f"@ {i % 24}, 10 SAY {f} ;", '         PICTURE "@!"'],
        [f"nVal := MAXOF(nA, nB) + ;", f"        SQR(nC) * K_F{i % 10 + 1}"],
    ])


def make_program(n, seed=1):
    """n lines in fixed proportions of lines: commands 1/3, expressions 1/4,
    then comments, blank lines, continued statements and plain statements."""
    rng = random.Random(seed)
    kinds = [
        (0.333, "command"), (0.250, "expression"), (0.070, "line comment"), (0.020, "star comment"),
        (0.030, "block comment"), (0.090, "blank"), (0.060, "continued"), (0.147, "plain"),
    ]
    out = ["FUNCTION Main()"]
    i = 0
    while len(out) < n - 1:
        i += 1
        r = rng.random()
        for share, kind in kinds:
            if r < share:
                break
            r -= share
        indent = "   "
        if kind == "command":
            out.append(indent + command_line(rng, i))
        elif kind == "expression":
            out.append(indent + expression_line(rng, i))
        elif kind == "line comment":
            out.append(indent + rng.choice([f"// step {i}: the totals are updated below",
                                            f"nCount++  && counted {i}"]))
        elif kind == "star comment":
            out.append(f"* section {i}")
        elif kind == "block comment":
            out.append(indent + f"/* block comment {i} */ nCount++")
        elif kind == "blank":
            out.append("")
        elif kind == "continued":
            # A continued statement is two lines: picked at half the share.
            if rng.random() < 0.5 and len(out) + 2 < n:
                out += [indent + line for line in continued_statement(rng, i)]
            else:
                out.append(indent + plain_statement(rng, i))
        else:
            out.append(indent + plain_statement(rng, i))
    out.append("RETURN NIL")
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
    """C in the proportions of make_program: statement macros for commands,
    expression macros and constants, comments, blank lines, two-line
    statements and plain statements; about as many macros as rules."""
    rng = random.Random(seed)
    out = [f"#define {name} {value}" for name, value in CONSTANTS]
    out += [
        "#define MAXOF(a, b) ((a) > (b) ? (a) : (b))",
        "#define MINOF(a, b) ((a) < (b) ? (a) : (b))",
        "#define SQR(x) ((x) * (x))",
        "#define CLAMP(x, l, h) MAXOF(l, MINOF(x, h))",
        "#define TWICE(x) ((x) + (x))",
        "#define HALF(x) ((x) / 2)",
        "#define INRANGE(x, l, h) ((x) >= (l) && (x) <= (h))",
        "#define PCT(a, b) ((a) * 100 / (b))",
        "#define NVL(a, b) ((a) ? (a) : (b))",
        "#define NETPRICE(p) ((p) * (1 + TAX_RATE))",
        "#define ROWOF(n) min(n, MAX_ROWS - 1)",
        "#define ISEMPTY(s) (strlen(trim(s)) == 0)",
    ]
    for i in range(13):
        out.append(f"#define XLATE{i}(x, y) translate_{i}(#x, (y))")
    for i in range(50):
        out.append(f"#define CMD{i}(r, c, e) dev_pos(r, c); dev_out_{i}(e, #e); field_put(#e, (r) + (c))")
    names = [name for name, _ in CONSTANTS[:20]]
    while len(out) < n:
        i = len(out)
        k = rng.choice(names)
        r = rng.random()
        if r < 0.333:
            out.append(f"    CMD{i % 50}({i % 24}, {i % 80}, name{i % 7});")
        elif r < 0.583:
            out.append(f"    v = MAXOF(a + {k}, b) * SQR(c) + CLAMP(x, {k}, MAX_ROWS) + XLATE{i % 13}(n, {k});")
        elif r < 0.683:
            out.append(f"    // step {i}: the totals are updated below")
        elif r < 0.713:
            out.append(f"    /* block comment {i} */ count++;")
        elif r < 0.803:
            out.append("")
        elif r < 0.863 and len(out) + 2 < n:
            out += [f"    msg = \"part one \"", f"          \"part two {i}\";"]
        else:
            out.append(f"    count = count + {i}; text = upper(text);")
    return out[:n]


def write(path, lines):
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def run(cmd):
    """Runs cmd; returns its wall time in seconds."""
    t0 = time.perf_counter()
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - t0
    if r.returncode != 0:
        sys.exit(f"command failed ({r.returncode}): {' '.join(cmd)}\n{r.stderr.decode(errors='replace')}")
    return elapsed


def peak_rss_kib(cmd):
    """Peak resident set of cmd in KiB, by GNU time: a child forked from this
    interpreter would report the interpreter's own size. -1 without it."""
    if not os.path.exists("/usr/bin/time"):
        return -1
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        return int(r.stderr.decode().strip().splitlines()[-1])
    except (ValueError, IndexError):
        return -1


def strip_strings(line):
    return re.sub(r'"[^"]*"|\'[^\']*\'', '""', line)


def check_translated(source_path, output_path):
    """The rule-heavy output must be translated: one output line per source
    line, and no command keyword, define or translation name left in code."""
    with open(source_path) as f:
        source = f.read().split("\n")
    with open(output_path) as f:
        output = f.read().split("\n")
    problems = []
    if len(output) != len(source):
        problems.append(f"{len(output)} output lines for {len(source)} source lines")
    command_words = set()
    for rule in COMMANDS:
        word = rule.split()[1]
        command_words.add(word.upper())
    command_words -= {"?", "??", "@"}  # checked below by their first character
    names = set(CONSTANT_NAMES) | {re.match(r"#define (\w+)", d).group(1) for d in PSEUDO_FUNCTIONS}
    names |= {re.match(r"#x?translate (\w+)", t).group(1).upper() for t in TRANSLATES}
    word_re = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
    for number, line in enumerate(output, 1):
        code = strip_strings(line)
        for statement in code.split(";"):
            s = statement.strip()
            first = word_re.match(s)
            called = first and s[first.end():].lstrip().startswith("(")
            if (s and s[0] in "?@") or (first and not called and first.group(0).upper() in command_words):
                problems.append(f"line {number}: command left: {line.strip()}")
                break
        for word in word_re.findall(code):
            if word in names or word.upper() in names:
                problems.append(f"line {number}: name left: {word} in {line.strip()}")
                break
        if len(problems) > 10:
            break
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("qvpp")
    ap.add_argument("--lines", type=int, default=200000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default="bench-work")
    ap.add_argument("--cpp", default="cpp")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    w = lambda name: os.path.join(a.work, name)

    write(w("rules.ch"), make_header())
    write(w("program.prg"), make_program(a.lines))
    write(w("program2x.prg"), make_program(a.lines * 2))
    write(w("plain.prg"), make_plain(a.lines))
    write(w("program.c"), make_c(a.lines))
    write(w("empty.prg"), [""])

    q = [a.qvpp, "-u", w("rules.ch"), "-o", w("program.ppo"), w("program.prg")]
    q2 = [a.qvpp, "-u", w("rules.ch"), "-o", w("program2x.ppo"), w("program2x.prg")]
    qp = [a.qvpp, "-o", w("plain.ppo"), w("plain.prg")]
    qe = [a.qvpp, "-o", w("empty.ppo"), w("empty.prg")]
    cpp = shutil.which(a.cpp)
    c = [cpp, "-P", w("program.c"), "-o", w("program.i")] if cpp else None

    run(q)
    problems = check_translated(w("program.prg"), w("program.ppo"))
    if problems:
        sys.exit("rule-heavy output not fully translated:\n  " + "\n  ".join(problems))
    run(qp)
    with open(w("plain.prg"), "rb") as f1, open(w("plain.ppo"), "rb") as f2:
        if f1.read() != f2.read():
            sys.exit("pass-through output differs from its source")

    # Interleaved, so that a change of machine load hits every command alike.
    times = {"q": [], "c": [], "q2": [], "qp": []}
    for _ in range(a.runs):
        for key, cmd in (("q", q), ("c", c), ("q2", q2), ("qp", qp)):
            if cmd:
                times[key].append(run(cmd))
    med = {k: statistics.median(v) for k, v in times.items() if v}
    peak = max(peak_rss_kib(q) for _ in range(3))
    base = min(peak_rss_kib(qe) for _ in range(3))
    size = lambda name: os.path.getsize(w(name))
    out_kib = size("program.ppo") / 1024

    print(f"rules in header             {rule_count():9d}")
    print(f"lines                       {a.lines:9d}   ({size('program.prg') / 1e6:.1f} MB rule-heavy, "
          f"{size('program.c') / 1e6:.1f} MB C)")
    print(f"qvpp rule-heavy (median)    {med['q'] * 1000:9.1f} ms  ({size('program.prg') / 1e6 / med['q']:.1f} MB/s)")
    if "c" in med:
        print(f"cpp -P same size (median)   {med['c'] * 1000:9.1f} ms")
        print(f"ratio qvpp / cpp            {med['q'] / med['c']:9.3f}   (target <= 0.50)")
    else:
        print("cpp -P                      not found")
    print(f"qvpp at {2 * a.lines} lines      {med['q2'] * 1000:9.1f} ms")
    print(f"ratio 2x lines / 1x lines   {med['q2'] / med['q']:9.3f}   (target <= 2.1)")
    print(f"pass-through (median)       {med['qp'] * 1000:9.1f} ms  "
          f"{size('plain.prg') / 1e6 / med['qp']:.1f} MB/s (target >= 300)")
    print(f"peak memory rule-heavy      {peak:9d} KiB (empty run {base} KiB)")
    print(f"output size                 {out_kib:9.0f} KiB")
    print(f"ratio peak memory / output  {peak / out_kib:9.3f}   (target <= 2; "
          f"{(peak - base) / out_kib:.3f} above the empty run)")


if __name__ == "__main__":
    main()

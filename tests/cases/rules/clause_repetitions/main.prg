#command SAY <x> [, <y>] => DevSay(<x>[, <y>])
#command SHOW <x> [, <y>] => DevShow(<x>[,<y>])
SAY 1, 2, 3
SHOW 1, 2, 3
SAY 1
#command PAIR [A <a>] [B <b>] => [Duo(<a>, <b>)]
PAIR A 1 A 2 B x A 3
PAIR
#command GROUP [TO <y,...>] => Grp([<y>])
GROUP TO a, b TO c
GROUP

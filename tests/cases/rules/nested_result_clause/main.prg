#command N [A <a>] => DoN([<a>[, <a>]])
N
N A 1

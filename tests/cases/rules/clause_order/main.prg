#command CMD [A <a>] [<x>] [B <b>] [C <c>] => DoCmd(<a>, <x>, <b>, <c>)
CMD B 2 7
CMD 7 A 1

#command RUN <*cmd*> => DoRun(<"cmd">)
RUN dir /w  *.prg
#command USE <#f> [ALIAS <a>] => DoUse(<"f">, <"a">)
USE my.file ALIAS cust
USE c:\data\x.dbf

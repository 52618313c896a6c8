x := QVNVER

#!/usr/bin/env python3
"""Writes the crafted seed corpus of each fuzz target into fuzz/corpus/<target>/.

Seeds are small files: a few good ones to start from and the bad files each
reader must refuse or survive. Inputs the fuzzers found are kept beside them
under found-* names, which this script leaves alone.
Usage: fuzz/make-seeds.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
LABEL = " 所在单元文件：".encode("gbk")


def record(name, unit, level, index=0, name_length=None, unit_length=None):
    name = name.encode("gbk") if isinstance(name, str) else name
    unit = unit.encode("gbk") if isinstance(unit, str) else unit
    rec = bytes([len(name) if name_length is None else name_length]) + name[:50].ljust(50, b"\0")
    rec += bytes([len(unit) if unit_length is None else unit_length]) + unit[:16].ljust(16, b"\0")
    rec += struct.pack("<ii", level, index)
    assert len(rec) == 76
    return rec


def payload(records):
    return b"".join(record(name, "U" + name, level, i) for i, (level, name) in enumerate(records))


def size(n):
    return struct.pack("<i", n)


def tree_file(data):
    return size(len(data)) + zlib.compress(data, 9)


EXTENSION_MAGIC = b"ORVESSA\x1a"


def extension_block(records, files, entries, version=1, checksum=None):
    """The block after the stream: entries are (position, whole name, whole unit, (file, line))."""
    text = lambda t: struct.pack("<I", len(t)) + t
    table = struct.pack("<I", len(files)) + b"".join(text(f) for f in files)
    table += struct.pack("<I", len(entries))
    previous = -1
    for position, name, unit, location in entries:
        kinds = (1 if name else 0) | (2 if unit else 0) | (4 if location else 0)
        table += struct.pack("<IB", position - previous, kinds)
        previous = position
        table += (text(name) if name else b"") + (text(unit) if unit else b"")
        table += struct.pack("<II", *location) if location else b""
    stream = zlib.compress(table, 9)
    crc = zlib.crc32(records + table) if checksum is None else checksum
    return stream + struct.pack("<IIII", len(stream) + 24, version, len(table), crc) + EXTENSION_MAGIC


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def tree_file_seeds():
    example = payload([(0, "TObject"), (1, "TPersistent"), (2, "TComponent"), (1, "Exception")])
    stream = zlib.compress(example, 9)
    bad_checksum = bytearray(tree_file(example))
    bad_checksum[-1] ^= 0x55
    odd = (record(b"x" * 50, "U", 0, name_length=255) + record(b"TList\xd6", "Classes", 1) +
           record("A", b"u" * 16, 0, unit_length=17))
    seeds = {
        "worked-example.dvcl": tree_file(example),
        "chinese-names.dvcl": tree_file(record("类树", "单元", 0) + record("窗体", "Forms", 1)),
        "empty.dvcl": b"",
        "one-byte.dvcl": b"\x4c",
        "two-bytes.dvcl": b"\x4c\x00",
        "three-bytes.dvcl": b"\x4c\x00\x00",
        "size-only.dvcl": size(len(example)),
        "size-zero-then-stream.dvcl": size(0) + stream,
        "negative-size.dvcl": size(-76) + stream,
        "size-2gb-short-stream.dvcl": size(76 * 28256363) + stream,
        "size-larger-than-stream.dvcl": size(len(example) + 76) + stream,
        "size-smaller-than-stream.dvcl": size(76) + stream,
        "bytes-after-stream.dvcl": tree_file(example) + b"trailing bytes",
        "not-zlib.dvcl": size(len(example)) + b"x" * 64,
        "corrupted-adler32.dvcl": bytes(bad_checksum),
        "truncated-stream.dvcl": size(len(example)) + stream[: len(stream) // 2],
        "payload-not-multiple-of-76.dvcl": tree_file(example[:150]),
        "length-bytes-above-capacity.dvcl": tree_file(odd),
        "negative-and-huge-levels.dvcl": tree_file(
            record("A", "", 0) + record("B", "", -5) + record("C", "", 2**30) +
            record("D", "", 2**31 - 1) + record("E", "", -2**31) + record("F", "", 1)),
        "first-level-not-0.dvcl": tree_file(payload([(3, "A"), (4, "B"), (1, "C")])),
        "preset-dictionary.dvcl": size(76) + b"\x78\xbb\x00\x00\x00\x01",
        "deep-chain-1000.dvcl": tree_file(b"".join(record("n", "", d) for d in range(1000))),
    }
    long_name = b"TDictionary<TPair<string,TList<Integer>>>.TKeyEnumerator"
    long_unit = b"System.Generics.Collections"
    named = record(long_name, long_unit, 0) + record("TObject", "System", 1)
    whole = [(0, long_name, long_unit, (0, 120)), (1, None, None, (1, 7))]
    files = [b"src/Collections.pas", b"/abs/System.pas"]
    block = extension_block(named, files, whole)
    seeds.update({
        "extension-block.dvcl": tree_file(named) + block,
        "extension-bad-checksum.dvcl": tree_file(named) + extension_block(named, files, whole, checksum=1),
        "extension-newer-version.dvcl": tree_file(named) + extension_block(named, files, whole, version=2),
        "extension-cut-short.dvcl": tree_file(named) + block[len(block) // 2:],
        "extension-disagrees.dvcl": tree_file(named) + extension_block(
            named, files, [(0, b"TOther" + long_name, None, None)]),
    })
    for name, data in seeds.items():
        write("tree_file", name, data)


def settings_file_seeds():
    seeds = {
        "typical.ini": b"[lastfile]\nLastPathSave=/home/u/trees/vcl.dvcl\n[lastsel]\nselindex=12\n",
        "crlf-hex.ini": b"[LastFile]\r\nLastPathSave=C:\\trees\\a.dvcl\r\n[LastSel]\r\nSelIndex=$1F\r\n",
        "blanks-and-case.ini": b"  [ LASTSEL ]  \n   selINDEX   =   0x7fffffff   \n[lastfile]\nlastpathsave = x = y \n",
        "limits.ini": b"[lastsel]\nselindex=-2147483648\nselindex=2147483648\n[a]\nv=0xFFFFFFFF\nw=$100000000\nx=-$1\n",
        "not-numbers.ini": b"[lastsel]\nselindex=twelve\na=\nb=+\nc=0x\nd=$\ne=--5\nf=+-5\ng= 1 2\n",
        "other-sections.ini": b"; comment\n[Window]\nLeft=10\n\n[lastsel]\nselindex=0\n\n[Recent]\nFile1=/a\n",
        "odd-lines.ini": b"[lastfile\nkey without equals\n=value without key\n;x=comment\n[]\n[lastfile]]\nLastPathSave=\r\r\n\rlone\rcr\n",
        "no-final-newline.ini": b"[lastsel]\nselindex=3",
        "bom-and-cr-only.ini": b"\xef\xbb\xbf[lastfile]\rLastPathSave=/home/u/tree.dvcl\r\r[lastsel]\r\nselindex=3\n",
        "duplicates.ini": b"[lastfile]\nLastPathSave=/one\nLastPathSave=/two\n[LASTFILE]\nLastPathSave=/three\n",
        "nul-and-high-bytes.ini": b"[last\x00file]\nLast\xffPathSave=\xd6\xd0\xce\xc4\n[lastsel]\nselindex=\x001\n",
        "long-path.ini": b"[lastfile]\nLastPathSave=/" + b"p" * 3000 + b"\n",
        "empty.ini": b"",
    }
    for name, data in seeds.items():
        write("settings_file", name, data)


def import_text_seeds():
    form1 = ("TObject 所在单元文件：System\r\n"
             "   TPersistent 所在单元文件：Classes\r\n"
             "      TComponent 所在单元文件：Classes\r\n"
             "   Exception 所在单元文件：SysUtils\r\n\r\n")
    seeds = {
        "form1-cp936.txt": form1.encode("gbk"),
        "form1-utf8-bom.txt": b"\xef\xbb\xbf" + form1.encode("utf-8"),
        "tabs-and-spaces.txt": b"A\n    B\n     C\n      D\n\t\tE\n\t   F\n  G\n\t  H\n",
        "depth-jumps.txt": b"A\n         B\n   C\n            D\nE\n",
        "left-of-first-line.txt": b"      A\n         B\nC\n   D\n         E\n",
        "blank-lines-only.txt": b"\n \r\n\t\n   \n",
        "empty-names.txt": b"A\n   " + LABEL + b"Unit\n" + LABEL + b"\n" + LABEL,
        "label-twice.txt": b"A" + LABEL + b"B" + LABEL + b"C\n",
        "long-names.txt": b"x" * 49 + "中文".encode("gbk") + LABEL + b"u" * 15 + "单".encode("gbk") + b"\n",
        "broken-bytes.txt": b"\xd6\n   \xff\xfe\x80\n   \xc0\xaf\xed\xa0\x80\n\xd6",
        "characters-cp936-lacks.txt": "A\n   \U0001F600 😀 ẞ\n".encode("utf-8"),
        "empty.txt": b"",
    }
    for name, data in seeds.items():
        write("import_text", name, data)


def unit(name, body):
    return b"unit " + name + b";\ninterface\n" + body + b"\nimplementation\nend.\n"


def pascal_source_seeds():
    # The bytes before the first NUL are the unit a.pas, those after it b.inc.
    seeds = {
        "class-forms.pas": unit(b"A", b"type\n  TBase = class end;\n"
                                b"  TTwo = class(TBase, IOne) end;\n"
                                b"  TAbstract = class abstract(TBase) end;\n"
                                b"  TPacked = packed class sealed(TBase) end;\n"
                                b"  EShort = class(Classes.TComponent);\n"
                                b"  TForward = class;\n  TMeta = class of TBase;\n"
                                b"  TJava = class external 'java.lang' name 'Object' end;"),
        "generics.pas": unit(b"G", b"type\n  TEnumerable<T> = class end;\n"
                             b"  TList<T> = class(TEnumerable<T>) end;\n"
                             b"  generic TFpList<T> = class(specialize TEnumerable<T>) end;\n"
                             b"  TPair<K, V: class; W> = class(TList<TPair<K, V>>) end;\n"
                             b"  TInts = class(TMissing<Integer, string>) end;"),
        "nested.pas": unit(b"N", b"type\n  TOuter = class\n  public type\n"
                           b"    TInner = class end;\n    TSecond = class(TInner)\n"
                           b"    strict private type\n      TDeep = class end;\n    end;\n"
                           b"  private\n    F: Integer;\n  end;\n"
                           b"  TInner = class(TOuter.TInner) end;"),
        "not-classes.pas": unit(b"X", b"type\n  THelper = class helper for TBase end;\n"
                                b"  TTypeHelper = type helper for Integer end;\n"
                                b"  IThing = interface(IUnknown) ['{0}'] procedure P; end;\n"
                                b"  TRec = record A: Integer; case B: Byte of 1: (C: Byte); end;\n"
                                b"  TOld = object procedure P; end;\n"
                                b"  TEvent = procedure of object;\n"
                                b"  TObjC = objcclass external (NSObject) end;\n"
                                b"  TBase = class end;"),
        "comments-and-strings.pas": unit(b"C", b"type\n  { TBrace = class end; }\n"
                                         b"  (* TParen = class end; { *)\n"
                                         b"  // TSlash = class end;\n"
                                         b"  {$DEFINE X}{$I+}{$I %DATE%}\n"
                                         b"  TReal = class end;\n"
                                         b"const S = 'it''s TStr = class end;'; C = #13#$0A;\n"
                                         b"  T&End = class(&Begin) end;\n  { unclosed"),
        "multi-line-strings.pas": unit(b"M", b"const S = '''\r\n  TFake = class(TBase)\r\n  ''';\n"
                                       b"  F = '''''\n  '''\n  ''''';\n  G = '''abc'; H = ''''\n;\n"
                                       b"type TReal = class end;\nconst U = '''\n  TTail = class end;"),
        "code.pas": b"unit K;\ninterface\nuses A, B in 'b.pas', System.Classes;\n"
                    b"implementation\nprocedure P;\nbegin\n  case X of 1: begin end; end;\n"
                    b"  try asm mov eax, 1 end; finally end;\nend;\n"
                    b"type TLate = class(TA) end;\nend.\n",
        "conditional-header.pas": unit(b"H", b"type\n  TBase = class end;\n{$IFDEF ONE}\n"
                                       b"  TThing = class(TBase)\n{$ELSE}\n"
                                       b"  TThing = class(TOther)\n{$ENDIF}\n"
                                       b"    procedure P;\n  end;\n  TOther = class(TThing) end;"),
        "include.pas": unit(b"I", b"type\n{$I b.inc}\n{$INCLUDE 'b'}\n{$I missing}") +
                       b"\0TFromInc = class(TBase) end;\n{$I b.inc}\n{$I a.pas}\n",
        "include-splits-a-declaration.pas": unit(b"S", b"type TSplit = {$I b.inc} end;") +
                                            b"\0class(TBase)",
        "no-unit-clause.pas": b"type TLoose = class end;\0type TInc = class(TLoose) end;\n",
        "long-names.pas": b"unit System.Generics.Collections;\ninterface\ntype\n  TA" +
                          b"b" * 60 + b" = class end;\n  TA" + b"b" * 60 + b"c = class end;\nend.\n",
        "loop.pas": unit(b"L", b"type TA = class(L.TB) end; TB = class(L.TA) end;"),
        "cp936.pas": unit(b"P", "type { 注释} T类 = class(T窗体) end; T窗体 = class end;".encode("gbk")),
        # A GBK-only character ending in "}" makes the file Windows-1252.
        "gbk.pas": unit(b"G", "type { 問題: TOld = class end; } T類別 = class end;".encode("gbk")),
        "windows-1252.pas": unit("Données".encode("cp1252"),
                                 "type { café} TCafé = class end; TStraße = class(TCafé) end;\n"
                                 "const S = 'déjà'; // ".encode("cp1252") +
                                 b"\x81\x8d\x8f\x90\x9d undefined\n"),
        "utf8-bom.pas": b"\xef\xbb\xbf" + unit("单元".encode("utf-8"),
                                                 "type T类 = class end; // 注}".encode("utf-8")),
        "empty.pas": b"",
    }
    for name, data in seeds.items():
        write("pascal_source", name, data)


if __name__ == "__main__":
    tree_file_seeds()
    settings_file_seeds()
    import_text_seeds()
    pascal_source_seeds()

#!/usr/bin/env python3
"""The lister's trickiest rules, on small fixtures. Run by hand: python3 scripts/test_pascal_classes.py"""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


sys.path.insert(0, HERE)
cc = __import__('compare-classes')
pc = cc.load_lister()


def listing(files):
    """{class: (unit, parent, parent unit)} of the sources given as {name: text}."""
    with tempfile.TemporaryDirectory() as d:
        for name, text in files.items():
            path = os.path.join(d, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(text if isinstance(text, bytes) else text.encode())
        units, resolver, _ = pc.scan([d])
        return {c: (u, p, pu) for c, u, p, pu, _ in pc.pairs(units, resolver)}


class Declarations(unittest.TestCase):
    def test_what_is_a_class(self):
        got = listing({'a.pas': '''unit A; interface type
            TFwd = class;  TMeta = class of TFwd;  THelp = class helper for TObject end;
            TRec = record x: Integer end;  TIntf = interface end;
            TSH = type helper for Integer end;
            TPlain = class end;  TSealed = class sealed(TPlain) end;  TBare = class(TPlain);
            TList<T> = class end;  TDict<K, V: class> = class(TList<K>) end;
            TOuter = class type TInner = class(TPlain) end; end;
            TImpl = class(TIntf) end;
            implementation end.'''})
        self.assertEqual(sorted(got), sorted([
            'TPlain', 'TSealed', 'TBare', 'TList<T>', 'TDict<K,V>', 'TOuter', 'TOuter.TInner',
            'TImpl']))
        self.assertEqual(got['TDict<K,V>'][1:], ('TList<T>', 'A'))
        self.assertEqual(got['TImpl'][1:], ('TObject', ''), 'an interface first means TObject')

    def test_bodies_that_look_like_records(self):
        # `<T: record>` is a constraint and `array of record` a record: neither may end the
        # class early or late, which would nest TNext in TA or lose it.
        got = listing({'a.pas': '''unit A; interface type
            TA = class
              F: array of record X: Integer; end;
              function Get<T: record>(const S: string): T;
              procedure Cb(P: procedure of object);
            end;
            TNext = class(TA) end;
            implementation end.'''})
        self.assertEqual(got['TNext'], ('A', 'TA', 'A'))

    def test_comments_and_strings_hide_declarations(self):
        got = listing({'a.pas': """unit A; interface type
            { TNo1 = class end; } (* TNo2 = class end; *) // TNo3 = class end;
            TYes = class procedure P(const S: string = '} TNo4 = class end;'); end;
            const M = '''
              TNo5 = class end;
              ''';
            type TAfter = class end;
            implementation end."""})
        self.assertEqual(sorted(got), ['TAfter', 'TYes'])


class Conditionals(unittest.TestCase):
    CASES = [
        # (directive, true in a Delphi unit?, true in an FPC unit?)
        ('{$IFDEF MSWINDOWS}', True, False),
        ('{$IFDEF FPC}', False, True),
        ('{$IFDEF FPC_FULLVERSION}', False, True),
        ('{$IFNDEF LINUX}', True, False),
        ('{$IF CompilerVersion >= 36}', True, False),
        ('{$IF FPC_FULLVERSION >= 30200}', False, True),
        ('{$IF Defined(WIN64) and not Defined(FPC)}', True, False),
        ('{$IF Declared(TFoo) or (RTLVersion < 20)}', False, False),
        ('{$IF NOT Declared(TFoo)}', True, True),
        ('{$IFOPT R+}', False, False),
    ]

    def test_taken_branches(self):
        for directive, delphi, fpc in self.CASES:
            for header, expected in (('unit A;', delphi), ('unit A; {$mode objfpc}', fpc)):
                with self.subTest(directive=directive, header=header):
                    got = listing({'a.pas': header + ' interface type ' + directive +
                                   ' TYes = class end; {$ELSE} TNo = class end; {$ENDIF}'
                                   ' implementation end.'})
                    self.assertEqual(sorted(got), ['TYes' if expected else 'TNo'])

    def test_mode_inside_a_conditional_leaves_the_unit_delphi(self):
        got = listing({'a.pas': '''unit A; {$IFDEF FPC}{$MODE DELPHI}{$ENDIF} interface type
            {$IFDEF MSWINDOWS} TWin = class end; {$ENDIF} implementation end.'''})
        self.assertEqual(list(got), ['TWin'])

    def test_defines_and_includes_in_reading_order(self):
        got = listing({
            'a.pas': 'unit A; interface type {$I Defs} {$IFDEF X} TX = class end; {$ENDIF}'
                     ' {$UNDEF X} {$IFDEF X} TNo = class end; {$ENDIF} implementation end.',
            'DEFS.INC': '{$DEFINE X} TFromInc = class end;',
            'orphan.inc': 'TOrphan = class end;'})
        self.assertEqual(sorted(got), ['TFromInc', 'TX'])
        self.assertEqual(got['TFromInc'][0], 'A')


class Parents(unittest.TestCase):
    def test_scopes(self):
        got = listing({
            'b.pas': 'unit B; interface type TBase = class end; TAlias = TBase;'
                     ' TGen<T> = class end; implementation end.',
            'c.pas': 'unit System.C; interface type TBase = class end; implementation end.',
            'a.pas': '''unit A; interface uses B, C; type
                TFromC = class(TBase) end;         { the last listed unit wins }
                TQualified = class(B.TBase) end;
                TViaAlias = class(TAlias) end;
                TGenInt = class(TGen<Integer>) end;
                TUnknown = class(TNowhere) end;    { System is not scanned: undeclared }
                TOuter = class
                  type TBase = class end;
                  type TInner = class(TBase) end;  { the enclosing class first }
                end;
                implementation end.'''})
        self.assertEqual(got['TFromC'][1:], ('TBase', 'System.C'))
        self.assertEqual(got['TQualified'][1:], ('TBase', 'B'))
        self.assertEqual(got['TViaAlias'][1:], ('TBase', 'B'))
        self.assertEqual(got["TGenInt"][1:], ('TGen<T>', 'B'))
        self.assertEqual(got['TUnknown'][1:], ('TNowhere', ''))
        self.assertEqual(got['TOuter.TInner'][1:], ('TOuter.TBase', 'A'))

    def test_implementation_uses_come_first_there(self):
        got = listing({
            'b.pas': 'unit B; interface type TBase = class end; implementation end.',
            'c.pas': 'unit C; interface type TBase = class end; implementation end.',
            'a.pas': 'unit A; interface uses B; type TI = class(TBase) end;'
                     ' implementation uses C; type TM = class(TBase) end; end.'})
        self.assertEqual(got['TI'][1:], ('TBase', 'B'))
        self.assertEqual(got['TM'][1:], ('TBase', 'C'))


class Comparison(unittest.TestCase):
    def test_norm(self):
        for caption, undeclared, expected in [
            ('TDictionary<TKey,TValue>.TKeyCollection', False, 'tdictionary<2>.tkeycollection'),
            ('TList<TPair<K,V>>', False, 'tlist<1>'),
            ('TList<\xa1\xad>', False, 'tlist<?>'),
            ('TList<Integer>', True, 'tlist<?>'),
            ('TPlain', False, 'tplain'),
        ]:
            with self.subTest(caption=caption):
                self.assertEqual(cc.norm(caption, undeclared), expected)

    def test_outline(self):
        with tempfile.NamedTemporaryFile('wb', delete=False) as f:
            f.write(b'TObject\t\n   TA\tA\n      TB\tB\n   TC\tA\nTRoot\tSystem\n')
        try:
            self.assertEqual(cc.read_outline(f.name), [
                ('TA', 'A', 'TObject', ''), ('TB', 'B', 'TA', 'A'), ('TC', 'A', 'TObject', ''),
                ('TRoot', 'System', '', '')])
        finally:
            os.unlink(f.name)


if __name__ == '__main__':
    unittest.main()

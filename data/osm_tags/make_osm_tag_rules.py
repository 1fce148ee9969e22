#!/usr/bin/env python3
"""Build step: turns tag rule files into the C++ table the OpenStreetMap
reader's tag mapping looks rules up in.

    make_osm_tag_rules.py DICTIONARY.shm OUTPUT.cpp FUNCTION RULES.txt [RULES.txt ...]

DICTIONARY.shm gives the codes of the class and attribute acronyms the rules
name; FUNCTION is the name of the function the table is returned by (the
reader's own is BuiltInOsmTagRules). The rule files are read in order, so a
later file adds rows after those of an earlier one. The rule syntax is in
data/osm_tags/README.md.
"""

import re
import sys

GEOMETRIES = {'point': 1, 'line': 4, 'area': 8}
NUMBER_FIELDS = ('level', 'priority')
# Attribute types of the dictionary that hold a list of bytes: a kind of such
# an attribute is written as a one-byte list.
BYTE_LIST_TYPE = 2


class RuleError(Exception):
    pass


def dictionary_items(path):
    """{acronym: (code, type)} of every item of the dictionary source with a code."""
    text = open(path, encoding='latin-1').read()
    items = {}
    for match in re.finditer(r'(?m)^(\w+)\s*\{', text):
        end, depth = match.end(), 1
        while depth and end < len(text):
            depth += {'{': 1, '}': -1}.get(text[end], 0)
            end += 1
        body = text[match.end():end]
        code = re.search(r'\bdx90code\s+(\d+)', body)
        if code:
            kind = re.search(r'\bbyte\s+type\s+(\d+)', body)
            items[match.group(1)] = (int(code.group(1)), int(kind.group(1)) if kind else 0)
    return items


def listed(path, list_name):
    text = open(path, encoding='latin-1').read()
    found = re.search(r'idcode\s+%s\s*\{([^}]*)\}' % list_name, text)
    return set(found.group(1).split()) if found else set()


class Dictionary:
    def __init__(self, path):
        self.items = dictionary_items(path)
        self.classes = listed(path, 'ListOfAllObjects')
        self.attributes = listed(path, 'ListOfAllAttributes')

    def object_class(self, acronym):
        if acronym not in self.classes or acronym not in self.items:
            raise RuleError('%s is not an object class of the dictionary' % acronym)
        return self.items[acronym][0]

    def attribute(self, acronym):
        if acronym not in self.attributes or acronym not in self.items:
            raise RuleError('%s is not an attribute of the dictionary' % acronym)
        return self.items[acronym]


def integer(text, what):
    if not re.fullmatch(r'-?\d+', text):
        raise RuleError('%s must be a whole number, not "%s"' % (what, text))
    return int(text)


def parse_rule(fields, dictionary):
    """One rule line's fields: table, values, class, then the optional ones."""
    if len(fields) < 3:
        raise RuleError('a rule needs a table, its values and a class')
    table, values, acronym = fields[:3]
    rule = {'table': table, 'values': values.split(','), 'class': dictionary.object_class(acronym),
            'geometry': 0, 'kind_code': 0, 'kind_value': 0, 'kind_list': False, 'level': 0, 'priority': 0,
            'point': 0}
    if '' in rule['values']:
        raise RuleError('an empty value in "%s"' % values)
    for field in fields[3:]:
        name, _, value = field.partition('=')
        if field in GEOMETRIES:
            rule['geometry'] = GEOMETRIES[field]
        elif not value:
            raise RuleError('"%s" is neither a geometry nor a name=value' % field)
        elif name in NUMBER_FIELDS:
            rule[name] = integer(value, name)
        elif name == 'point':
            rule['point'] = dictionary.object_class(value)
        elif rule['kind_code']:
            raise RuleError('a rule sets one kind attribute, not also %s' % name)
        else:
            code, attribute_type = dictionary.attribute(name)
            rule['kind_code'], rule['kind_value'] = code, integer(value, name)
            rule['kind_list'] = attribute_type == BYTE_LIST_TYPE
    return rule


def read_rules(paths, dictionary):
    rules = []
    for path in paths:
        for number, line in enumerate(open(path, encoding='utf-8'), 1):
            fields = line.split('#', 1)[0].split()
            if not fields:
                continue
            try:
                rules.append(parse_rule(fields, dictionary))
            except RuleError as error:
                raise RuleError('%s:%d: %s' % (path, number, error))
    return rules


def cpp_text(text):
    if not re.fullmatch(r'[\x21-\x7e]+', text) or '"' in text or '\\' in text:
        raise RuleError('"%s" must be printable ASCII without quotes or backslashes' % text)
    return '"%s"' % text


def table_source(rules, function, sources):
    """The C++ source: the rules grouped by table, each table in file order."""
    tables = {}
    for rule in rules:
        tables.setdefault(rule['table'], []).append(rule)
    values, rows, table_rows = [], [], []
    for table, table_rules in tables.items():
        first_row = len(rows)
        for rule in table_rules:
            rows.append('    {%d, %d, %d, %d, %s, %d, %d, %d, {kValues + %d, %d}},' % (
                rule['class'], rule['geometry'], rule['kind_code'], rule['kind_value'],
                'true' if rule['kind_list'] else 'false', rule['level'], rule['priority'], rule['point'],
                len(values), len(rule['values'])))
            values.extend(rule['values'])
        table_rows.append('    {%s, {kRules + %d, %d}},' % (cpp_text(table), first_row, len(table_rules)))
    lines = ['// Made by data/osm_tags/make_osm_tag_rules.py from %s; edit the rules there.' % ', '.join(sources),
             '', '#include "import/osm/osm_tag_rules.h"', '', 'namespace {', '',
             'constexpr std::string_view kValues[] = {']
    lines += ['    %s,' % cpp_text(value) for value in values]
    lines += ['};', '', 'constexpr OsmTagRule kRules[] = {'] + rows + ['};', '',
              'constexpr OsmTagRuleTable kTables[] = {'] + table_rows + ['};', '', '}  // namespace', '',
              'const OsmTagRules& %s() {' % function,
              '  static constexpr OsmTagRules rules{kTables};',
              '  return rules;', '}', '']
    return '\n'.join(lines)


def main(argv):
    if len(argv) < 4 or not re.fullmatch(r'[A-Za-z_]\w*', argv[2]):
        sys.stderr.write(__doc__)
        return 2
    dictionary_path, output, function, rule_paths = argv[0], argv[1], argv[2], argv[3:]
    try:
        rules = read_rules(rule_paths, Dictionary(dictionary_path))
        text = table_source(rules, function, [p.split('/')[-1] for p in rule_paths])
    except (RuleError, OSError) as error:
        sys.stderr.write('%s\n' % error)
        return 1
    with open(output, 'w', encoding='utf-8') as out:
        out.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

"""Sources compiled in batches (unity builds) share one translation unit with their batch: a name
that two sources of a target define each for itself (a helper in an unnamed namespace, a static
or constant, a type, an alias) would meet the other's. Where the two are alike the batch fails to
compile; where they differ (an overload of another parameter type) a call could silently reach
the other source's. This check lists every name defined at namespace scope by more than one
source of a target, so that each is shared from a header or named apart.

A using-directive at file scope (`using namespace N;` outside any function or class) reaches
past its source into the sources batched after it, where a call could resolve to N's function in
place of the source's own. The check lists each such directive whose namespace has a name that
another source of the target defines for itself, and each whose namespace it cannot see (one of
a library outside the project).

    unity_names.py <manifest>...

Each manifest holds a target's name on its first line and its sources, one per line, after; a
line that starts with -I names a folder the target's headers are included from.
"""

import collections
import os
import re
import sys

# Macros that open a test or a suite: their arguments are not definitions.
TOKEN = re.compile(r'[A-Za-z_]\w*|::|->|\.\.\.|[{}()\[\];=,<>:*&~]|[^\sA-Za-z_]')
KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "break", "case", "catch", "char", "class", "const",
    "constexpr", "consteval", "constinit", "continue", "decltype", "default", "delete", "do",
    "double", "else", "enum", "explicit", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "nullptr",
    "operator", "private", "protected", "public", "register", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
    "throw", "true", "try", "typedef", "typename", "union", "unsigned", "using", "virtual",
    "void", "volatile", "while", "override", "final", "requires", "concept",
}


def strip(text):
    """The source without comments, literals and preprocessor lines."""
    text = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', text, flags=re.S)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    lines, continued = [], False
    for line in text.split('\n'):
        keep = not (continued or line.lstrip().startswith('#'))
        continued = line.rstrip().endswith('\\') and not keep or (
            not keep and line.rstrip().endswith('\\'))
        lines.append(line if keep else '')
    return '\n'.join(lines)


def definitions(path):
    """The names the source defines at namespace scope, outside any class or function."""
    return scan(path)[0]


def scan(path):
    """What the source holds at namespace scope, outside any class or function: the names it
    defines, the names it declares (with or without a definition), each qualified by its
    namespace, and the namespaces its using-directives name, as written."""
    with open(path, encoding='utf-8', errors='replace') as source:
        tokens = TOKEN.findall(strip(source.read()))
    names = set()
    declarations = set()
    directives = []
    # One entry for each open brace: the namespace's name ('' for an unnamed one, whose names
    # belong to the namespace around it, and for an extern "C" block), or None for any other.
    scopes = []
    statement = []       # the tokens of the declaration under way at namespace scope

    def qualified(found):
        path = '::'.join(name for name in scopes if name)
        return {(path + '::' if path else '') + name for name in found}

    for token in tokens:
        at_namespace_scope = all(kind is not None for kind in scopes)
        if token == '{':
            if at_namespace_scope:
                opening = statement[1:] if statement[:1] == ['inline'] else statement
                if opening[:1] == ['namespace']:
                    scopes.append('::'.join(t for t in opening[1:] if t != '::'))
                    statement = []
                    continue
                if statement[:2] == ['extern', '""']:
                    scopes.append('')
                    statement = []
                    continue
                names.update(qualified(declared(statement, body=True)))
                declarations.update(qualified(declared(statement, body=True, any_kind=True)))
                statement = []
            scopes.append(None)
            continue
        if token == '}':
            if scopes:
                scopes.pop()
            continue
        if not at_namespace_scope:
            continue
        if token == ';':
            if statement[:2] == ['using', 'namespace']:
                directives.append(''.join(statement[2:]).lstrip(':'))
            names.update(qualified(declared(statement, body=False)))
            declarations.update(qualified(declared(statement, body=False, any_kind=True)))
            statement = []
            continue
        statement.append(token)
    return names, declarations, directives


def without_attributes(statement):
    """The statement without its attribute lists ([[maybe_unused]], [[nodiscard]])."""
    kept, depth = [], 0
    for index, token in enumerate(statement):
        if depth == 0 and token == '[' and statement[index + 1:index + 2] == ['[']:
            depth = 1
            continue
        if depth:
            depth += {'[': 1, ']': -1}.get(token, 0)
            continue
        kept.append(token)
    return kept


def declared(statement, body, any_kind=False):
    """The name a declaration at namespace scope defines, if any; with any_kind, the name it
    declares, defined there or not."""
    statement = without_attributes(statement)
    if not statement:
        return set()
    if statement[0] == 'template':
        # Drop the template's parameter list.
        depth, index = 0, 1
        while index < len(statement):
            depth += {'<': 1, '>': -1}.get(statement[index], 0)
            index += 1
            if depth == 0:
                break
        statement = statement[index:]
    if not statement:
        return set()
    first = statement[0]
    # A namespace's alias may be given again alike.
    if first == 'namespace':
        return set()
    # Declarations of things defined elsewhere, and directives.
    if first in ('using',):
        if len(statement) >= 3 and statement[1] != 'namespace' and statement[2] == '=':
            return {statement[1]}
        return set()
    if first in ('extern', 'friend', 'static_assert', 'typedef') and not (body or any_kind):
        return set()
    if first in ('friend', 'static_assert'):
        return set()
    # A macro call, as one that opens a test: TEST(...), TEST_F(...),
    # INSTANTIATE_TEST_SUITE_P(...). A capital word followed by anything else may be a type (the
    # T of a template).
    if re.fullmatch(r'[A-Z][A-Z0-9_]*', first) and statement[1:2] == ['(']:
        return set()
    for kind in ('struct', 'class', 'enum', 'union'):
        if first == kind or (first == 'enum' and statement[1:2] in (['class'], ['struct'])):
            rest = statement[1:]
            if rest[:1] in (['class'], ['struct']):
                rest = rest[1:]
            while rest and rest[0] in ('alignas',):
                rest = rest[1:]
            if body or ':' in rest or any_kind:
                return {rest[0]} if rest and re.fullmatch(r'[A-Za-z_]\w*', rest[0]) else set()
            return set()
    # A function: the name before the first '(' at the top level, unless qualified (a member
    # defined out of its class) or an operator.
    depth = 0
    for index, token in enumerate(statement):
        if token in ('(',) and depth == 0:
            if index == 0:
                return set()
            name = statement[index - 1]
            if index >= 2 and statement[index - 2] in ('::', 'operator', '~'):
                return set()
            if name in KEYWORDS or not re.fullmatch(r'[A-Za-z_]\w*', name):
                return set()
            if '=' in statement[:index]:
                break  # a variable initialised by a call
            # A declaration without a body defines nothing; a body does.
            return {name} if body or any_kind else set()
        if token == '<':
            depth += 1
        elif token == '>':
            depth -= 1
        elif token in ('=', '{', '['):
            break
    # A variable: the name before its initialiser or its end.
    end = len(statement)
    for index, token in enumerate(statement):
        if token in ('=', '[', '{') or (token == '(' and index > 0):
            end = index
            break
    if end == 0 or (not body and end == len(statement) and len(statement) < 2):
        return set()
    name = statement[end - 1]
    if end >= 2 and statement[end - 2] == '::':
        return set()
    if name in KEYWORDS or not re.fullmatch(r'[A-Za-z_]\w*', name):
        return set()
    if statement[0] == 'extern' and not any_kind:
        return set()
    return {name}


def local_headers(source, seen, folders=()):
    """The project's headers that the source includes by a path beside it, or beside one of the
    folders given, and theirs."""
    here = os.path.dirname(source)
    with open(source, encoding='utf-8', errors='replace') as text:
        for line in text:
            found = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
            if not found:
                continue
            for folder in (here,) + tuple(folders):
                header = os.path.normpath(os.path.join(folder, found.group(1)))
                if os.path.isfile(header):
                    if header not in seen:
                        seen.add(header)
                        local_headers(header, seen, folders)
                    break
    return seen


def directive_clashes(target, sources, folders, scanned):
    """The file-scope using-directives of the target's sources that may reach another source's
    own names when batched."""
    headers = set()
    for source in sources:
        local_headers(source, headers, folders)
    files = sources + sorted(headers)
    members = collections.defaultdict(set)   # namespace: the names declared right in it
    for path in files:
        for name in scanned(path)[1]:
            namespace, _, last = name.rpartition('::')
            members[namespace].add(last)
    opened = set()
    for path in files:
        with open(path, encoding='utf-8', errors='replace') as text:
            opened.update(re.findall(r'\bnamespace\s+([\w:]+)\s*{', strip(text.read())))
    clashes = []
    for source in sources:
        for namespace in scanned(source)[2]:
            if namespace not in opened and namespace not in members:
                clashes.append("%s: %s has `using namespace %s;` at file scope, whose names no "
                               "check can see" % (target, source, namespace))
                continue
            for other in sources:
                if other == source:
                    continue
                own = {name for name in scanned(other)[0] if '::' not in name}
                for name in sorted(own & members[namespace]):
                    clashes.append("%s: %s has `using namespace %s;` at file scope, which brings "
                                   "%s::%s beside the %s that %s defines" % (
                                       target, source, namespace, namespace, name, name, other))
    return clashes


def main(manifests):
    clashes = []
    cache = {}

    def scanned(path):
        if path not in cache:
            cache[path] = scan(path)
        return cache[path]

    for manifest in manifests:
        with open(manifest) as listing:
            lines = [line.strip() for line in listing if line.strip()]
        target, entries = lines[0], lines[1:]
        folders = [e[2:] for e in entries if e.startswith('-I') and len(e) > 2]
        sources = sorted({s for s in entries if s.endswith(('.cpp', '.cc', '.cxx'))})
        # A header's names are the batch's once it is included, whichever source includes it.
        headers = set()
        for source in sources:
            local_headers(source, headers)
        where = collections.defaultdict(list)
        for source in sources + sorted(headers):
            for name in scanned(source)[0]:
                where[name].append(source)
        for name, files in sorted(where.items()):
            if len(files) > 1:
                clashes.append("%s: %s is defined in %s" % (target, name, ", ".join(files)))
        clashes += directive_clashes(target, sources, folders, scanned)
    if clashes:
        print("Names that sources compiled in one batch define each for itself, and "
              "using-directives that reach past their source:\n  " + "\n  ".join(clashes))
        return 1
    print("no two sources of a batched target define the same name, and no using-directive "
          "reaches another source's names")
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

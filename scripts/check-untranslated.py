#!/usr/bin/env python3
"""Finds interface text in the sources that never goes through the translation catalogue.

Looks for string literals handed to the places where text reaches the screen (label and button texts,
tooltips, titles, placeholders, menu entries, the interface's own text helpers) and for literals returned
by functions that make interface text (named ...Text, ...Title, ...Label, ...Tooltip, ...Line…), and reports
each one that is not inside tr(), trn(), say(), _() or gettext(). A literal handed straight to a widget's
text, a toast, a text function's return or a record's text field ("row.label = …") is text as soon as it
holds a letter, a single lower-case word too; in the calls whose names lists share (append, insert…) it
must read as words (a space, or a capital followed by a small letter). Dotted and snake-case keys, key
combinations and symbols never count. With --catalogue, every literal handed to tr() or trn() must also have an entry
in that catalogue, or it would show in English there.

    check-untranslated.py [--catalogue po/ru.po] [folder or file ...]     (default: src)
    check-untranslated.py --self-test [--catalogue po/ru.po] <file ...>
        the lines ending in "untranslated" (and in "no entry" with a catalogue), and no others, are found

Exit status 1 when anything was found, with one "file:line: text" line each.
"""
import os
import re
import sys

# Calls whose arguments are shown as they are.
SINK_CALLS = {
    "set_text", "set_label", "set_tooltip_text", "set_tooltip_markup", "set_title", "set_placeholder_text",
    "set_subtitle", "set_markup", "set_heading", "set_body", "set_message", "set_detail", "set_accept_label",
    "set_cancel_label", "set_secondary_text", "set_text_with_mnemonic", "set_markup_with_mnemonic",
    # menus and the interface's own helpers that put a text on screen
    "append", "prepend", "insert", "append_section", "append_submenu", "create",
    "pill", "rowLabel", "line", "item", "heading", "caption", "section", "showToast", "toast", "notice",
    # toasts and notices told through the models
    "announce", "setToast",
}
# Sinks whose later arguments are not shown (a style class): how many leading arguments are the text.
SINK_TEXT_ARGUMENTS = {"rowLabel": 1}
# Sinks whose name other code uses for lists and records too: only literals written into the call count.
GENERIC_SINKS = {"append", "prepend", "insert", "create", "item", "line", "section"}
# Widgets whose constructor takes the text they show.
SINK_TYPES = {"Label", "Button", "CheckButton", "ToggleButton", "LinkButton", "Expander", "Frame"}
# Properties set by name whose value is shown.
SINK_PROPERTIES = {"placeholder-text", "label", "title", "tooltip-text", "text"}
# Calls that look a text up, with how many leading arguments are the text's keys; the arguments after
# those are put into the text as they are.
WRAPPERS = {"tr": 1, "trn": 2, "say": 2, "keyed": 2, "_": 1, "gettext": 1, "ngettext": 2, "N_": 1}
# Fields of records that hold a text to be shown ("row.label = …", "{.title = …}").
TEXT_FIELD = re.compile(r"(^|[a-z])([Tt]ext|[Tt]itle|[Ll]abel|[Ww]ords|[Hh]int|[Cc]aption|[Tt]ooltip|[Dd]etail|[Ss]ummary|"
                        r"[Nn]otice|[Mm]essage|[Ss]ubtitle|[Hh]eading|[Pp]laceholder|[Pp]rompt)$")
# Functions that make interface text: their returned literals are shown.
TEXT_FUNCTION = re.compile(r"(Text|Title|Label|Words|Hint|Caption|[Tt]ooltip|Line|Detail|Status|Summary|Note|Notice|"
                           r"^help|^describe|^summary)$")

# Deliberately shown as written in every language: the program's name and symbols.
ALLOWED = {
    "Tolva",
    "T",  # the program's badge: its initial
    "name",  # the manifest key named in an extension's load errors
}
# Files whose literals are keys that are looked up where they are shown, with the reason.
ALLOWED_FILES = {
    "src/browser/MenuCommands.cpp": "menu titles, looked up by the menu bar as it is built (tr(item.title))",
    "src/webprocess/ExtensionScripts.cpp": "the web process shows nothing: its texts go to extensions' scripts",
}
# Key combinations ("<Control>comma") and dotted or snake-case keys ("background.service_worker") are not
# words.
ACCELERATOR = re.compile(r"^(<[A-Za-z]+>)+\S*$")
KEY = re.compile(r"^[\w.]*[._][\w.]*$")

WORDS = re.compile(r"[A-Za-z]")
PROSE = re.compile(r"\s|[A-Z][a-z]")


def tokens(text):
    """(kind, value, line) for identifiers, strings and single punctuation; comments dropped."""
    out = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif c == "R" and i + 1 < n and text[i + 1] == '"':
            # raw string: page scripts, JSON and CSS, never interface text
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            end = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append(("raw", "", line))
            line += text.count("\n", i, end)
            i = end
        elif c == '"':
            j = i + 1
            value = []
            while j < n and text[j] != '"':
                if text[j] == "\\" and j + 1 < n:
                    value.append(text[j:j + 2])
                    j += 2
                else:
                    value.append(text[j])
                    j += 1
            out.append(("str", "".join(value), line))
            i = j + 1
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            out.append(("id", text[i:j], line))
            i = j
        else:
            out.append(("p", c, line))
            i += 1
    return out


def closing(toks, open_at):
    """Index of the bracket that closes the one at open_at."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    want = pairs[toks[open_at][1]]
    depth = 0
    for k in range(open_at, len(toks)):
        kind, v, _ = toks[k]
        if kind == "p" and v in pairs:
            depth += 1
        elif kind == "p" and v in (")", "}", "]"):
            depth -= 1
            if depth == 0:
                return k
    return len(toks) - 1


def enclosing_call(toks, at):
    """Name of the call whose parentheses hold toks[at], or None."""
    depth = 0
    for k in range(at - 1, 0, -1):
        v = toks[k][1]
        if v in ")]}":
            depth += 1
        elif v in "([{":
            if depth == 0:
                return toks[k - 1][1] if v == "(" and toks[k - 1][0] == "id" else None
            depth -= 1
    return None


def past_keys(toks, k, close):
    """Where the arguments a wrapper call at toks[k] fills its looked-up keys with begin (its keys skipped)."""
    j, commas, depth = k + 2, 0, 0
    name = toks[k][1]
    while j < close and commas < WRAPPERS[name]:
        t = toks[j][1]
        if t in "([{":
            depth += 1
        elif t in ")]}":
            depth -= 1
        elif t == "," and depth == 0:
            commas += 1
        j += 1
    return j


def bare_literals(toks, start, end):
    """String literals in toks[start:end] that no wrapper call encloses."""
    found = []
    k = start
    while k < end:
        kind, v, line = toks[k]
        if kind == "id" and v in WRAPPERS and k + 1 < end and toks[k + 1][1] == "(":
            close = closing(toks, k + 1)
            # skip the keys, then look at what fills them in
            j = past_keys(toks, k, close)
            # a word put into a looked-up text is shown as it is, however short
            found += [(line_, text, True) for line_, text, _ in bare_literals(toks, j, close)]
            k = close + 1
            continue
        if kind == "p" and v == "{" and k > start and toks[k - 1][1] in (")", ">"):
            # a lambda's body: what it returns is not what the call shows
            k = closing(toks, k) + 1
            continue
        if kind == "str":
            # adjacent literals are one text
            text, first = v, k
            while k + 1 < end and toks[k + 1][0] == "str":
                k += 1
                text += toks[k][1]
            if not compared(toks, first, k) and not subscript(toks, first, k):
                found.append((line, text, False))
        k += 1
    return found


def leading_arguments(toks, start, close, count):
    """The end of the first `count` arguments of a call whose arguments run from start to close (all of
    them when count is None)."""
    if count is None:
        return close
    commas, depth = 0, 0
    for j in range(start, close):
        t = toks[j][1]
        if toks[j][0] == "p" and t in "([{":
            depth += 1
        elif toks[j][0] == "p" and t in ")]}":
            depth -= 1
        elif toks[j][0] == "p" and t == "," and depth == 0:
            commas += 1
            if commas == count:
                return j
    return close


def subscript(toks, first, last):
    """Whether the literal is a key in brackets (entry["message"]): a value looked up, not one shown."""
    return first > 0 and toks[first - 1][1] == "[" and last + 1 < len(toks) and toks[last + 1][1] == "]"


def compared(toks, first, last):
    """Whether the literal spanning toks[first..last] is one side of an == or != comparison: a value
    tested, not one shown."""
    before = [t[1] for t in toks[max(0, first - 2):first]]
    after = [t[1] for t in toks[last + 1:last + 3]]
    return (len(before) == 2 and before[1] == "=" and before[0] in ("=", "!")) or \
        (len(after) == 2 and after[0] in ("=", "!") and after[1] == "=")


def is_text(literal, filled_in=False, strict=False):
    """Whether a literal is interface text. `strict`: it is handed straight to something that shows it, so a
    single word counts."""
    value = unescape(literal)
    if not WORDS.search(value) or value in ALLOWED or ACCELERATOR.match(value) or KEY.match(value):
        return False
    return filled_in or strict or bool(PROSE.search(value))


def kept_literals(toks, k):
    """When toks[k] names a variable being given a value ("text = …;", "text += …;", "std::string text(…)"),
    its name and the bare literals of that value; else None."""
    kind, name, _ = toks[k]
    if kind != "id" or k + 1 >= len(toks) or (k > 0 and toks[k - 1][1] in (".", ">", ":")):
        return None
    nxt = toks[k + 1][1]
    if nxt == "=" and k + 2 < len(toks) and toks[k + 2][1] != "=":
        start = k + 2
    elif nxt == "+" and k + 2 < len(toks) and toks[k + 2][1] == "=":
        start = k + 3
    elif nxt in ("(", "{") and k > 0 and toks[k - 1][0] == "id" and toks[k - 1][1] in ("string", "auto", "ustring"):
        start = k + 2
    else:
        return None
    # Only what the value is made of at its top level: a literal handed to another call or put in a record
    # is that call's or record's business.
    literals, depth, end = [], 0, start
    while end < len(toks):
        kind, t, line = toks[end]
        if kind == "id" and t in WRAPPERS and depth == 0 and end + 1 < len(toks) and toks[end + 1][1] == "(":
            close = closing(toks, end + 1)
            literals += [found for found in bare_literals(toks, end, close + 1) if found[2]]
            end = close + 1
            continue
        if t in "([{" and kind == "p":
            depth += 1
        elif t in ")]}" and kind == "p":
            if depth == 0:
                break
            depth -= 1
        elif t in (";", ",") and kind == "p" and depth == 0:
            break
        elif kind == "str" and depth == 0:
            literals.append((line, t, False))
        end += 1
    return name, literals


def named_in(toks, start, end):
    """Plain names used as values in toks[start:end] (not members, not calls, not the keys a wrapper looks
    up)."""
    out = set()
    k = start
    while k < end:
        kind, v, _ = toks[k]
        if kind == "id" and v in WRAPPERS and k + 1 < end and toks[k + 1][1] == "(":
            # the keys are looked up; what fills them in is shown
            close = closing(toks, k + 1)
            j = past_keys(toks, k, close)
            out |= named_in(toks, j, close)
            k = close + 1
            continue
        if kind == "id" and not (k > 0 and toks[k - 1][1] in (".", ">", ":")) and not (k + 1 < len(toks) and toks[k + 1][1] in ("(", ":")):
            out.add(v)
        k += 1
    return out


def field_value(toks, k):
    """When toks[k] names a text field being given a value ("row.label = …", "{.title = …}"), the span of
    that value; else None."""
    kind, name, _ = toks[k]
    if kind != "id" or not TEXT_FIELD.search(name) or k == 0 or toks[k - 1][1] not in (".", ">"):
        return None
    if k + 2 >= len(toks) or toks[k + 1][1] != "=" or toks[k + 2][1] == "=":
        return None
    start = end = k + 2
    depth = 0
    while end < len(toks):
        t = toks[end][1]
        if toks[end][0] == "p" and t in "([{":
            depth += 1
        elif toks[end][0] == "p" and t in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif toks[end][0] == "p" and t in (";", ",") and depth == 0:
            break
        end += 1
    return start, end


def check_file(path):
    with open(path, encoding="utf-8") as f:
        toks = tokens(f.read())
    problems = []
    function = None  # name of the function whose body is open, at brace depth 1 of it
    depth = 0
    body_depth = None
    kept = {}  # variable of the open function -> literals put into it, shown when the variable is
    for k, (kind, v, line) in enumerate(toks):
        found = kept_literals(toks, k) if body_depth is not None else None
        if found and found[1]:
            kept.setdefault(found[0], []).extend(found[1])
        if kind == "p" and v == "{":
            depth += 1
            # a body begins: "name(...) const {" or "name(...) {"
            j = k - 1
            while j >= 0 and toks[j][0] == "id" and toks[j][1] in ("const", "override", "noexcept", "final"):
                j -= 1
            if body_depth is None and j >= 0 and toks[j][1] == ")":
                depth_ = 0
                m = j
                while m >= 0:
                    if toks[m][1] == ")":
                        depth_ += 1
                    elif toks[m][1] == "(":
                        depth_ -= 1
                        if depth_ == 0:
                            break
                    m -= 1
                if m > 0 and toks[m - 1][0] == "id" and toks[m - 1][1] not in ("if", "for", "while", "switch", "catch"):
                    function, body_depth = toks[m - 1][1], depth
                    kept = {}
            continue
        if kind == "p" and v == "}":
            if body_depth is not None and depth == body_depth:
                function, body_depth = None, None
                kept = {}
            depth -= 1
            continue
        spans = []
        if (value := field_value(toks, k)) is not None:
            spans.append(value)
        elif kind == "id" and v in SINK_CALLS and k + 1 < len(toks) and toks[k + 1][1] == "(":
            # a call, not a declaration of one of these names
            if k == 0 or toks[k - 1][1] in (".", ">", ":", "(", ",", "=", "{", ";", "return", "}", "*", "&", "!") or toks[k - 1][0] != "id":
                close = closing(toks, k + 1)
                spans.append((k + 2, leading_arguments(toks, k + 2, close, SINK_TEXT_ARGUMENTS.get(v))))
        elif kind == "id" and v in SINK_TYPES and k >= 2 and toks[k - 1][1] == ":" and toks[k - 2][1] == ":" and \
                not (k >= 4 and toks[k - 4][1] in ("public", "protected", "private", "virtual")):
            # a widget made with its text, not a class that derives from one
            j = k + 1
            if j < len(toks) and toks[j][1] == ">":
                j += 1
            elif j < len(toks) and toks[j][0] == "id":
                j += 1  # a named widget: Gtk::Label title("…")
            if j < len(toks) and toks[j][1] in ("(", "{"):
                spans.append((j + 1, closing(toks, j)))
        elif kind == "str" and v in SINK_PROPERTIES and k + 2 < len(toks) and toks[k + 1][1] == "," \
                and enclosing_call(toks, k) in ("g_object_set", "set_property"):
            # g_object_set(…, "placeholder-text", "…", nullptr) and set_property("…", …)
            end = k + 2
            depth_ = 0
            while end < len(toks):
                t = toks[end][1]
                if t in "([{":
                    depth_ += 1
                elif t in ")]}":
                    if depth_ == 0:
                        break
                    depth_ -= 1
                elif t == "," and depth_ == 0:
                    break
                end += 1
            spans.append((k + 2, end))
        elif kind == "id" and v in WRAPPERS and k + 1 < len(toks) and toks[k + 1][1] == "(" and \
                (k == 0 or toks[k - 1][1] not in (".", ">", ":")):
            # a looked-up text anywhere: what fills it in is shown too
            spans.append((k, closing(toks, k + 1) + 1))
        elif kind == "id" and v == "return" and function and TEXT_FUNCTION.search(function):
            end = k + 1
            while end < len(toks) and toks[end][1] != ";":
                end += 1
            spans.append((k + 1, end))
        # Handed straight to what shows it: a single word is shown too. The calls whose names lists share
        # (append, insert…) and the wrappers' filled-in words keep the stricter reading.
        strict = not (kind == "id" and (v in GENERIC_SINKS or v in WRAPPERS))
        for start, end in spans:
            shown = bare_literals(toks, start, end)
            # what was kept in a variable before it was shown
            if not (kind == "id" and v in GENERIC_SINKS):
                for name in named_in(toks, start, end):
                    shown += kept.get(name, [])
            for lit_line, text, filled_in in shown:
                if is_text(text, filled_in, strict):
                    problems.append((lit_line, text))
    return problems


def unescape(text):
    """The text a C++ literal stands for (the escapes this code base uses)."""
    simple = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'"}

    def one(m):
        code = m.group(1)
        if code[0] in "uU" and len(code) > 1:
            return chr(int(code[1:], 16))
        return simple.get(code, code)
    return re.sub(r"\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|.)", one, text)


def catalogue_keys(path):
    with open(path, encoding="utf-8") as f:
        po = f.read()
    return {unescape("".join(re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1))))
            for m in re.finditer(r'^msgid ((?:".*"\n?)+)', po, re.M)}


def looked_up(path):
    """(line, text) of every literal handed to tr() or trn()."""
    with open(path, encoding="utf-8") as f:
        toks = tokens(f.read())
    out = []
    for k, (kind, v, line) in enumerate(toks):
        if kind == "id" and v in ("tr", "trn") and k + 2 < len(toks) and toks[k + 1][1] == "(" \
                and toks[k + 2][0] == "str" and (k == 0 or toks[k - 1][1] not in ("string", "::")):
            text, j = toks[k + 2][1], k + 3
            while j < len(toks) and toks[j][0] == "str":
                text += toks[j][1]
                j += 1
            out.append((line, unescape(text)))
    return out


def sources(paths):
    for root in paths:
        if os.path.isfile(root):
            yield root
            continue
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def problems_in(path, keys):
    found = [(line, f'"{text}" is shown untranslated (wrap it in tr())') for line, text in check_file(path)]
    if keys is not None:
        found += [(line, f'"{text}" has no Russian entry') for line, text in looked_up(path) if text not in keys]
    return sorted(set(found))


def self_test(paths, keys):
    marks = ("untranslated", "no entry") if keys is not None else ("untranslated",)
    failed = False
    for path in paths:
        with open(path, encoding="utf-8") as f:
            expected = {n for n, line in enumerate(f, 1) if line.rstrip().endswith(marks)}
        found = {line for line, _ in problems_in(path, keys)}
        for line in sorted(expected - found):
            print(f"{path}:{line}: not found")
        for line in sorted(found - expected):
            print(f"{path}:{line}: found, but it is not a fault")
        failed = failed or expected != found or not expected
    return 1 if failed else 0


def main(argv):
    args = argv[1:]
    testing = bool(args) and args[0] == "--self-test"
    if testing:
        args = args[1:]
    keys = None
    if len(args) >= 2 and args[0] == "--catalogue":
        keys = catalogue_keys(args[1])
        args = args[2:]
    if testing:
        return self_test(args, keys)
    count = 0
    for path in sorted(sources(args or ["src"])):
        if any(path.replace(os.sep, "/").endswith(name) for name in ALLOWED_FILES):
            continue
        for line, message in problems_in(path, keys):
            print(f"{path}:{line}: {message}")
            count += 1
    if count:
        print(f"{count} interface text(s) that would not show in the interface language", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

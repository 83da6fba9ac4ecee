#!/usr/bin/env python3
"""Writes the dialog layouts and menus of the front end and the calculator as
Qt .ui files, one set per screen class, and the resource lists that pack them
into layout archives.

Every dialog is one compact table (a .layout file); every menu one .menu file.
A table names its controls and places them in pixels of the 1280 x 1024 screen
class; the smaller classes get the same layout scaled. The folder a table lies
in names its archive group: main/ goes into the main archive, popups/ into the
pop-ups archive (the calculator's dialogs live there too). The 800 x 600 class
has one archive that holds both groups.

Table lines (blank lines and lines starting with '#' are skipped):
  title "Text"                    window title
  size W H                        size of the dialog
  <kind> <name> X Y W H ["label"] [key=value ...]
Kinds: textbox editline texteditor pushbutton togglebutton bitmapbutton
checkbox radiobutton hscrollbar vscrollbar listbox multilistbox combobox
groupbox, and control:<Class> for an own control made by class name.
Keys: group=<name> (radio and toggle buttons of one exclusive group),
picture=<bitmap name> (bitmap buttons), columns="A|B" (multi-list boxes),
items="A|B" (combo and list boxes), range=min,max (scroll bars),
readonly=1 (edit lines and text editors), align=left|right|center (text boxes).

Menu lines:
  menu <id> "Label"               a pull-down menu
  item <id> "Label" [check]       an item of the last pull-down
  separator
"""
import os
import shlex
import sys
from xml.sax.saxutils import escape

SCREEN_CLASSES = {"1280": 1.0, "1024": 0.9, "800": 0.8}

KINDS = {
    "textbox": "QLabel",
    "editline": "QLineEdit",
    "texteditor": "QPlainTextEdit",
    "pushbutton": "QPushButton",
    "togglebutton": "QPushButton",
    "bitmapbutton": "QToolButton",
    "checkbox": "QCheckBox",
    "radiobutton": "QRadioButton",
    "hscrollbar": "QScrollBar",
    "vscrollbar": "QScrollBar",
    "listbox": "QListWidget",
    "multilistbox": "QTreeWidget",
    "combobox": "QComboBox",
    "groupbox": "QGroupBox",
}


# The keys of key=value words; any other word is the label, which may hold '=' itself.
OPTION_KEYS = {"group", "picture", "columns", "items", "range", "readonly", "align"}


class LayoutError(Exception):
    pass


def scaled(value, factor):
    return int(round(int(value) * factor))


def prop(name, inner, stdset=True):
    extra = "" if stdset else ' stdset="0"'
    return f'<property name="{name}"{extra}>{inner}</property>'


def string(text):
    return f"<string>{escape(text)}</string>"


def rect(x, y, w, h):
    return (f"<rect><x>{x}</x><y>{y}</y><width>{w}</width>"
            f"<height>{h}</height></rect>")


def read_table(path):
    title, size, controls = "", None, []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            try:
                words = shlex.split(line, comments=True)
            except ValueError as error:
                raise LayoutError(f"{path}:{number}: {error}")
            if not words:
                continue
            if words[0] == "title":
                title = words[1] if len(words) > 1 else ""
            elif words[0] == "size":
                size = (int(words[1]), int(words[2]))
            else:
                kind = words[0]
                if kind not in KINDS and not kind.startswith("control:"):
                    raise LayoutError(f"{path}:{number}: unknown kind '{kind}'")
                if len(words) < 6:
                    raise LayoutError(f"{path}:{number}: a control needs a name and a place")
                name = words[1]
                x, y, w, h = (int(v) for v in words[2:6])
                label, options = None, {}
                for word in words[6:]:
                    if "=" in word and word.split("=", 1)[0] in OPTION_KEYS:
                        key, value = word.split("=", 1)
                        options[key] = value
                    elif label is None:
                        label = word
                    else:
                        raise LayoutError(f"{path}:{number}: more than one label")
                controls.append((kind, name, (x, y, w, h), label, options, number))
    if size is None:
        raise LayoutError(f"{path}: no size line")
    names = [c[1] for c in controls]
    for name in names:
        if names.count(name) > 1:
            raise LayoutError(f"{path}: control '{name}' is named twice")
    return title, size, controls


def control_xml(kind, name, geometry, label, options, factor, groups):
    x, y, w, h = (scaled(v, factor) for v in geometry)
    if kind.startswith("control:"):
        cls = kind.split(":", 1)[1]
    else:
        cls = KINDS[kind]
    parts = [f'<widget class="{cls}" name="{escape(name)}">', prop("geometry", rect(x, y, w, h))]
    if kind in ("textbox", "pushbutton", "togglebutton", "checkbox", "radiobutton",
                "bitmapbutton") and label is not None:
        parts.append(prop("text", string(label)))
    if kind == "groupbox" and label is not None:
        parts.append(prop("title", string(label)))
    if kind == "textbox":
        align = {"left": "Qt::AlignLeft|Qt::AlignVCenter", "right": "Qt::AlignRight|Qt::AlignVCenter",
                 "center": "Qt::AlignCenter"}[options.get("align", "left")]
        parts.append(prop("alignment", f"<set>{align}</set>"))
    if kind in ("editline", "texteditor") and options.get("readonly") == "1":
        parts.append(prop("readOnly", "<bool>true</bool>"))
    if kind == "editline" and label is not None:
        parts.append(prop("text", string(label)))
    if kind == "togglebutton":
        parts.append(prop("checkable", "<bool>true</bool>"))
    if kind == "radiobutton":
        # Exclusivity comes from groups, not from sharing a parent.
        parts.append(prop("autoExclusive", "<bool>false</bool>"))
    if kind in ("hscrollbar", "vscrollbar"):
        orientation = "Qt::Horizontal" if kind == "hscrollbar" else "Qt::Vertical"
        parts.append(prop("orientation", f"<enum>{orientation}</enum>"))
        if "range" in options:
            low, high = options["range"].split(",")
            parts.append(prop("minimum", f"<number>{int(low)}</number>"))
            parts.append(prop("maximum", f"<number>{int(high)}</number>"))
    if kind == "bitmapbutton" and "picture" in options:
        parts.append(prop("picture", string(options["picture"]), stdset=False))
    if kind == "multilistbox":
        parts.append(prop("rootIsDecorated", "<bool>false</bool>"))
        columns = options.get("columns", "")
        for column in columns.split("|") if columns else []:
            parts.append(f"<column><property name=\"text\">{string(column)}</property></column>")
    if kind in ("combobox", "listbox") and options.get("items"):
        for item in options["items"].split("|"):
            parts.append(f"<item><property name=\"text\">{string(item)}</property></item>")
    if "group" in options and kind in ("radiobutton", "togglebutton", "checkbox"):
        group = options["group"]
        groups.add(group)
        parts.append(f'<attribute name="buttonGroup">{string(group)}</attribute>')
    parts.append("</widget>")
    return "".join(parts)


def layout_ui(name, title, size, controls, factor):
    groups = set()
    body = [control_xml(kind, cname, geometry, label, options, factor, groups)
            for kind, cname, geometry, label, options, _ in controls]
    w, h = (scaled(v, factor) for v in size)
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">',
           f"<class>{escape(name)}</class>", f'<widget class="QWidget" name="{escape(name)}">',
           prop("geometry", rect(0, 0, w, h)), prop("windowTitle", string(title))]
    out.extend(body)
    out.append("</widget>")
    if groups:
        out.append("<buttongroups>")
        for group in sorted(groups):
            out.append(f'<buttongroup name="{escape(group)}"/>')
        out.append("</buttongroups>")
    out.append("<resources/><connections/></ui>")
    return "\n".join(out) + "\n"


def read_menu(path):
    menus = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            words = shlex.split(line, comments=True)
            if not words:
                continue
            if words[0] == "menu":
                menus.append((int(words[1]), words[2], []))
            elif words[0] == "item":
                if not menus:
                    raise LayoutError(f"{path}:{number}: an item before any menu")
                menus[-1][2].append((int(words[1]), words[2], "check" in words[3:]))
            elif words[0] == "separator":
                if not menus:
                    raise LayoutError(f"{path}:{number}: a separator before any menu")
                menus[-1][2].append(None)
            else:
                raise LayoutError(f"{path}:{number}: unknown line '{words[0]}'")
    return menus


def menu_ui(name, menus):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">',
           f"<class>{escape(name)}</class>", f'<widget class="QMainWindow" name="{escape(name)}">',
           '<widget class="QWidget" name="centralwidget"/>', '<widget class="QMenuBar" name="menubar">']
    actions = []
    for menu_id, label, items in menus:
        menu_name = f"menu{menu_id}"
        out.append(f'<widget class="QMenu" name="{menu_name}">')
        out.append(prop("title", string(label)))
        out.append(prop("menuId", f"<number>{menu_id}</number>", stdset=False))
        for item in items:
            if item is None:
                out.append('<addaction name="separator"/>')
                continue
            item_id, item_label, checkable = item
            action = f"item{item_id}"
            out.append(f'<addaction name="{action}"/>')
            actions.append((action, item_id, item_label, checkable))
        out.append("</widget>")
    for menu_id, _, _ in menus:
        out.append(f'<addaction name="menu{menu_id}"/>')
    out.append("</widget>")
    for action, item_id, label, checkable in actions:
        out.append(f'<action name="{action}">')
        out.append(prop("text", string(label)))
        out.append(prop("menuId", f"<number>{item_id}</number>", stdset=False))
        if checkable:
            out.append(prop("checkable", "<bool>true</bool>"))
        out.append("</action>")
    out.append("</widget><resources/><connections/></ui>")
    return "\n".join(out) + "\n"


def archives_for(group, screen):
    """The archive names that a group's layouts go into for a screen class."""
    if group == "main":
        return ["NT800"] if screen == "800" else [f"NT{screen}"]
    if group == "popups":
        return ["NT800"] if screen == "800" else [f"popups{screen}"]
    raise LayoutError(f"unknown archive group '{group}'")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_layouts.py <layouts folder> <pictures folder> <output folder>")
    source, pictures, output = sys.argv[1:]
    # Every archive of every screen class is written, even while it holds only pictures.
    contents = {archive: [] for screen in SCREEN_CLASSES for group in ("main", "popups")
                for archive in archives_for(group, screen)}  # archive -> list of (alias, file)
    seen = {}      # (archive, alias) -> table, so that two tables never share a name
    for group in sorted(os.listdir(source)):
        folder = os.path.join(source, group)
        if not os.path.isdir(folder):
            continue
        for entry in sorted(os.listdir(folder)):
            stem, suffix = os.path.splitext(entry)
            if suffix not in (".layout", ".menu"):
                continue
            path = os.path.join(folder, entry)
            for screen, factor in SCREEN_CLASSES.items():
                if suffix == ".layout":
                    title, size, controls = read_table(path)
                    text, kind = layout_ui(stem, title, size, controls, factor), "layouts"
                else:
                    text, kind = menu_ui(stem, read_menu(path)), "menus"
                written = os.path.join(output, "ui", screen, group, entry + ".ui")
                os.makedirs(os.path.dirname(written), exist_ok=True)
                with open(written, "w", encoding="utf-8") as ui:
                    ui.write(text)
                for archive in archives_for(group, screen):
                    alias = f"{kind}/{stem}.ui"
                    if (archive, alias) in seen:
                        raise LayoutError(f"{path}: '{stem}' is also in {seen[(archive, alias)]}")
                    seen[(archive, alias)] = path
                    contents.setdefault(archive, []).append((alias, written))
    # Pictures go into every archive (the dial and tool pictures).
    for entry in sorted(os.listdir(pictures)) if os.path.isdir(pictures) else []:
        if entry.endswith(".png"):
            for archive in contents:
                contents[archive].append((f"bitmaps/{entry}", os.path.join(pictures, entry)))
    for archive, files in contents.items():
        with open(os.path.join(output, archive + ".qrc"), "w", encoding="utf-8") as qrc:
            qrc.write('<!DOCTYPE RCC><RCC version="1.0"><qresource prefix="/">\n')
            for alias, path in files:
                qrc.write(f'<file alias="{escape(alias)}">{escape(os.path.abspath(path))}</file>\n')
            qrc.write("</qresource></RCC>\n")
    with open(os.path.join(output, "archives.txt"), "w", encoding="utf-8") as listing:
        listing.write("\n".join(sorted(contents)) + "\n")


if __name__ == "__main__":
    try:
        main()
    except LayoutError as error:
        sys.exit(f"make_layouts.py: {error}")

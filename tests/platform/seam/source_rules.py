#!/usr/bin/env python3
"""Two rules over the program's own sources (not its tests, benchmarks or fuzz targets).

guard:   every connect() runs its slot through guardedSlot(), unless the slot is one of Qt's own
         member functions (&QDialog::accept, qOverload<>(&QWidget::update), ...), which raise
         none of our exceptions; so does every menu item that addAction() connects. A command that fails then shows its error box instead of
         unwinding through Qt's signal code.
dialogs: no modal dialog runs by exec() past the prompter (prompter().execDialog), which is the
         seam tests replace; only the prompter itself and the application's event loop call it.
pump:    no processEvents() past the one pump, PumpMessages (shell/uCancel_Dialog.cpp): it lets
         user input reach only a modal window, so nothing closes the data that work is using.

Usage: source_rules.py guard|dialogs|pump [ROOT]   checks the tree at ROOT (default: this checkout)
       source_rules.py selftest               runs the rules over small planted cases
A violation is printed as path:line and the check exits 1.
"""
import os
import re
import sys

PRODUCT_DIRS = ["app", "charts", "core", "io", "multivariate", "platform", "shell", "univariate"]

# The seam itself runs the dialogs; main() runs the application's event loop.
EXEC_ALLOWED = {
    "platform/ui/Prompter.cpp": None,  # the whole file
    "app/main.cpp": {"app.exec()"},
}


def strip_comments_and_strings(text):
    """The text with comments and the insides of string and character literals blanked (newlines
    kept), so that positions and line numbers stay those of the file."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = text[i + 2:k]
            j = text.find(")" + delim + '"', k)
            j = n if j < 0 else j + len(delim) + 2
            out.append('R"' + "".join(ch if ch == "\n" else " " for ch in text[i + 2:j - 1]) + '"')
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator: 1'000
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def call_arguments(code, open_paren):
    """The top-level arguments of the call whose '(' is at open_paren, and the index after ')'."""
    depth = 0
    args, start = [], open_paren + 1
    for i in range(open_paren, len(code)):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(code[start:i])
                return [a.strip() for a in args], i + 1
        elif c == "," and depth == 1:
            args.append(code[start:i])
            start = i + 1
    return [a.strip() for a in args], len(code)


CONNECTION_TYPE = re.compile(r"^(Qt::)?(Auto|Direct|Queued|BlockingQueued|Unique|SingleShot)Connection\b|^Qt::ConnectionType")
QT_MEMBER = re.compile(r"^(qOverload<[^>]*>\s*\(\s*|QOverload<[^>]*>::of\s*\(\s*)?&Q[A-Z]\w*::\w+\s*\)?$")
CONNECT = re.compile(r"(?<![\w])connect\s*\(")


ADD_ACTION = re.compile(r"(?<![\w])addAction\s*\(")
OWN_MEMBER = re.compile(r"^&(?!Q[A-Z])\w+(::\w+)+$")


def unguarded_connects(code):
    """Offsets of the connect() calls whose slot is neither guardedSlot(...) nor Qt's own, and of
    the addAction() calls that connect a lambda or one of our own member functions plainly."""
    found = []
    for m in ADD_ACTION.finditer(code):
        args, _ = call_arguments(code, m.end() - 1)
        if any(a.startswith("[") or OWN_MEMBER.match(a) for a in args[1:]):
            found.append(m.start())
    for m in CONNECT.finditer(code):
        args, _ = call_arguments(code, m.end() - 1)
        if len(args) >= 4 and CONNECTION_TYPE.match(args[-1]):
            args = args[:-1]
        if len(args) < 3:
            continue  # connect(sender, "signal()", ...) strings or a disconnect helper: none here
        slot = args[-1]
        if slot.startswith("guardedSlot(") or QT_MEMBER.match(slot):
            continue
        found.append(m.start())
    return sorted(found)


EXEC = re.compile(r"(?:(\b[\w]+(?:\s*(?:\.|->)\s*\w+)*)\s*(?:\.|->)\s*|\b\w+::|(?<![\w.>:]))exec\s*\(\s*\)")


def bypassing_execs(code, allowed):
    """Offsets of modal exec() calls, except those `allowed` names (texts like "app.exec()")."""
    found = []
    for m in EXEC.finditer(code):
        text = re.sub(r"\s+", "", m.group(0))
        if allowed and text in allowed:
            continue
        found.append(m.start())
    return found


# The one pump; everything else pumps through it or through a processing run.
PUMP_ALLOWED = {"shell/uCancel_Dialog.cpp"}
PROCESS_EVENTS = re.compile(r"\bprocessEvents\s*\(")


def pumping_calls(code):
    """Offsets of processEvents() calls (on QCoreApplication, QApplication or an instance)."""
    return [m.start() for m in PROCESS_EVENTS.finditer(code)]


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def sources(root):
    for top in PRODUCT_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root), path


def check(rule, root):
    problems = []
    for rel, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            code = strip_comments_and_strings(f.read())
        if rule == "guard":
            hits = unguarded_connects(code)
            what = "a slot connected without guardedSlot"
        elif rule == "pump":
            hits = [] if rel in PUMP_ALLOWED else pumping_calls(code)
            what = "processEvents() past PumpMessages"
        else:
            if rel in EXEC_ALLOWED and EXEC_ALLOWED[rel] is None:
                continue
            hits = bypassing_execs(code, EXEC_ALLOWED.get(rel))
            what = "exec() past prompter().execDialog"
        problems += ["%s:%d: %s" % (rel, line_of(code, h), what) for h in hits]
    return problems


# Planted cases: each snippet with the number of violations the rule must find in it.
SELFTEST = [
    ("guard", "a member slot", "connect(b, &QPushButton::clicked, this, &TfrmX::run);", 1),
    ("guard", "a lambda", "connect(b, &QPushButton::clicked, this, [this] { run(); });", 1),
    ("guard", "a lambda guarding itself inside", "connect(a, &QAction::triggered, this, [this] { guarded([&] { run(); }); });", 1),
    ("guard", "three arguments", "QObject::connect(&d, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) { f(p); });", 1),
    ("guard", "a queued member slot", "connect(t, &QTimer::timeout, this, &TfrmX::tick, Qt::QueuedConnection);", 1),
    ("guard", "over several lines", "connect(b,\n  &QPushButton::clicked,\n  this,\n  [this] { run(); });", 1),
    ("guard", "guarded lambda", "connect(b, &QPushButton::clicked, this, guardedSlot([this] { run(); }));", 0),
    ("guard", "guarded member", "connect(b, &QPushButton::clicked, this, guardedSlot(this, &TfrmX::run));", 0),
    ("guard", "Qt's own slot", "connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);", 0),
    ("guard", "Qt's own overloaded slot", "connect(s, &QScrollBar::valueChanged, w, qOverload<>(&QWidget::update));", 0),
    ("guard", "disconnect", "disconnect(sel, nullptr, this, nullptr);", 0),
    ("guard", "in a comment", "// connect(b, &QPushButton::clicked, this, [this] { run(); });", 0),
    ("guard", "in a string", 'const char* s = "connect(a, b, c, d)";', 0),
    ("guard", "a menu item's lambda", 'menu->addAction("&Print", this, [this] { print(); });', 1),
    ("guard", "a menu item's member", 'menu->addAction("Create", this, &TfrmX::create);', 1),
    ("guard", "a menu item guarded", 'menu->addAction("&Print", this, guardedSlot([this] { print(); }));', 0),
    ("guard", "a menu item of an action", "menu->addAction(actCloseTab);", 0),
    ("guard", "a menu item with text only", 'QAction* a = menu->addAction(text);', 0),
    ("dialogs", "a dialog", "TfrmX dlg(this);\nif (dlg.exec() != QDialog::Accepted) return;", 1),
    ("dialogs", "through a pointer", "box->exec();", 1),
    ("dialogs", "the base's exec", "return QDialog::exec();", 1),
    ("dialogs", "a bare call in a member", "void TfrmX::run() { exec(); }", 1),
    ("dialogs", "through the prompter", "if (prompter().execDialog(dlg) != QDialog::Accepted) return;", 0),
    ("dialogs", "a popup menu", "menu->exec(QCursor::pos());", 0),
    ("dialogs", "an event loop with flags", "loop.exec(QEventLoop::DialogExec);", 0),
    ("dialogs", "in a comment", "// the real one calls exec().", 0),
    ("pump", "the application's static", "QApplication::processEvents();", 1),
    ("pump", "the core's, with flags", "QCoreApplication::processEvents(QEventLoop::AllEvents, 50);", 1),
    ("pump", "an instance", "app.processEvents();", 1),
    ("pump", "the one pump", "PumpMessages();", 0),
    ("pump", "in a comment", "// no processEvents() here", 0),
]

RULES = {"guard": unguarded_connects, "dialogs": lambda code: bypassing_execs(code, None), "pump": pumping_calls}


def selftest():
    failures = []
    for rule, name, snippet, expected in SELFTEST:
        code = strip_comments_and_strings(snippet)
        hits = RULES[rule](code)
        if len(hits) != expected:
            failures.append("%s / %s: %d found, %d expected" % (rule, name, len(hits), expected))
    return failures


def main():
    rule = sys.argv[1] if len(sys.argv) > 1 else ""
    if rule == "selftest":
        failures = selftest()
    elif rule in RULES:
        root = sys.argv[2] if len(sys.argv) > 2 else os.path.abspath(
            os.path.join(os.path.dirname(__file__), "..", "..", ".."))
        failures = check(rule, root)
    else:
        print(__doc__)
        return 2
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

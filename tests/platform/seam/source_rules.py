#!/usr/bin/env python3
"""Three rules over the program's own sources (not its tests, benchmarks or fuzz targets).

guard:   a command never unwinds through Qt's signal or event code; it runs through guarded() or
         guardedSlot() (platform/ui/Guarded.h), which show its failure in an error box:
         - every connect() runs its slot through guardedSlot(), unless the slot is one of Qt's own
           member functions (&QWidget::close, qOverload<>(&QWidget::update), ...), which raise
           none of our exceptions; QDialog's accept, reject and done count as ours in a dialog
           that overrides done();
         - so does every handler that addAction() connects, and every call deferred through the
           event loop (QTimer::singleShot, QMetaObject::invokeMethod, QTimer::callOnTimeout);
         - an event filter runs what it calls through guarded(), and an event handler
           (showEvent, closeEvent, mouse and key events, ...) the commands it runs;
         - no catch block puts up an error box itself: the command runs through
           guarded(command, describe), whose describe gives the words (messageBetween, ...).
dialogs: nothing asks the user past the prompter (prompter()), which is the seam tests replace:
         no modal dialog runs by exec() (prompter().execDialog runs it; only the prompter itself
         and the application's event loop call exec), and no static QMessageBox:: box or
         QFileDialog::get*, QInputDialog::get*, QColorDialog::getColor, QFontDialog::getFont.
pump:    no processEvents() past the one pump, PumpMessages (shell/uCancel_Dialog.cpp): it lets
         user input reach only a modal window, so nothing closes the data that work is using.

Usage: source_rules.py guard|dialogs|pump [ROOT]   checks the tree at ROOT (default: this checkout)
       source_rules.py selftest               runs the rules over small planted cases
A violation is printed as path:line, what is wrong and what to use instead; the check exits 1.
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


RAW_PREFIX = re.compile(r'(?<![\w])(?:u8|u|U|L)?R"')
CHAR_PREFIXES = {"u8", "u", "U", "L"}


def strip_comments_and_strings(text):
    """The text with comments and the insides of string and character literals blanked (newlines
    kept), so that positions and line numbers stay those of the file. Raw strings (R"(...)") and
    literals with an encoding prefix (u8"...", u"...", L'x', u8R"x(...)x", LR"(...)") count too."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        raw = RAW_PREFIX.match(text, i) if c in "uULR" else None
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
        elif raw:
            quote = raw.end() - 1
            k = text.find("(", quote + 1)
            k = n if k < 0 else k
            delim = text[quote + 1:k]
            j = text.find(")" + delim + '"', k)
            j = n if j < 0 else j + len(delim) + 2
            out.append(text[i:quote + 1] + "".join(ch if ch == "\n" else " " for ch in text[quote + 1:j - 1]) + '"')
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_"):
                # A digit separator (1'000, 0xFF'FF) unless the word before is a prefix: u8'a', L'a'.
                k = i
                while k > 0 and (text[k - 1].isalnum() or text[k - 1] in "_'"):
                    k -= 1
                if text[k:i] not in CHAR_PREFIXES or (k > 0 and text[k - 1] in ".->:"):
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
# Qt's own slots that call the dialog's done(): our code when a dialog overrides it.
QT_DONE_SLOT = re.compile(r"&QDialog::(accept|reject|done)\b")
CONNECT = re.compile(r"(?<![\w])connect\s*\(")
ADD_ACTION = re.compile(r"(?<![\w])addAction\s*\(")
OWN_MEMBER = re.compile(r"^&(?!Q[A-Z])\w+(::\w+)+$")
TEXT_ARGUMENT = re.compile(r'^(QStringLiteral\s*\(|QString\s*\(|tr\s*\(|QObject::tr\s*\(|u?"|u8")')
DEFERRED = re.compile(r"(?<![\w])(?:QTimer\s*::\s*singleShot|QMetaObject\s*::\s*invokeMethod|callOnTimeout)\s*\(")
DONE_OVERRIDE = re.compile(r"\bvoid\s+(?:(\w+)\s*::\s*)?done\s*\(\s*int\b[^)]*\)\s*(override\b)?")
CLASS_MEMBER = re.compile(r"\b(\w+)\s*::\s*~?\w+\s*\([^;{]*\)\s*(?:const\s*)?(?::[^{;]*)?\{")
CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(\w+)\b[^;{]*\{")

USE_GUARDED_SLOT = "pass guardedSlot(handler) or guardedSlot(this, &TClass::member)"


def guarded_handler(arg, done_overridden):
    """Whether `arg`, given as a handler, is run through the guard or is one of Qt's own slots."""
    if arg.startswith("guardedSlot("):
        return True
    return bool(QT_MEMBER.match(arg)) and not (done_overridden and QT_DONE_SLOT.search(arg))


def unguarded_connects(code, done_overridden=False):
    """(offset, message) of the connect() calls whose slot is neither guardedSlot(...) nor Qt's
    own (Qt's accept/reject/done count as ours where the dialog overrides done()), and of the
    addAction() calls that connect a handler past guardedSlot."""
    found = []
    for m in ADD_ACTION.finditer(code):
        args, _ = call_arguments(code, m.end() - 1)
        if len(args) < 2:
            continue  # an action, or a text alone
        # The handler: the last argument of (text, receiver, handler) and (icon, text, receiver,
        # handler), and the second of (text, handler); (icon, text) connects nothing.
        handler = None
        if len(args) >= 3:
            handler = args[-1]
        elif TEXT_ARGUMENT.match(args[0]) or args[1].startswith(("[", "&", "std::", "guardedSlot(")):
            handler = args[1]
        if handler is not None and not handler.startswith("QKeySequence") and not guarded_handler(handler, done_overridden):
            found.append((m.start(), "a menu item's handler connected without the guard: " + USE_GUARDED_SLOT))
    for m in CONNECT.finditer(code):
        args, _ = call_arguments(code, m.end() - 1)
        if len(args) >= 4 and CONNECTION_TYPE.match(args[-1]):
            args = args[:-1]
        if len(args) < 3:
            continue  # connect(sender, "signal()", ...) strings or a disconnect helper: none here
        if guarded_handler(args[-1], done_overridden):
            continue
        why = ("Qt's " + QT_DONE_SLOT.search(args[-1]).group(0) + " runs the dialog's own done()"
               if QT_DONE_SLOT.search(args[-1]) else "a slot connected without guardedSlot")
        found.append((m.start(), why + ": " + USE_GUARDED_SLOT))
    for m in DEFERRED.finditer(code):
        args, _ = call_arguments(code, m.end() - 1)
        if "invokeMethod" in m.group(0):
            # invokeMethod(context, functor or "member", [type], ...): a direct call runs now,
            # inside the caller's own guard.
            if len(args) < 2 or any(re.match(r"^(Qt::)?DirectConnection$", a) for a in args[2:]):
                continue
            handler = args[1]
        elif "callOnTimeout" in m.group(0):
            handler = args[-1] if args else ""
        else:
            handler = args[-1] if len(args) >= 2 else ""
        if not guarded_handler(handler, done_overridden):
            found.append((m.start(), "a call deferred through the event loop runs outside any slot's guard: " +
                          USE_GUARDED_SLOT))
    return sorted(found)


KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "static_cast", "dynamic_cast",
            "qobject_cast", "reinterpret_cast", "const_cast", "catch", "emit", "decltype", "noexcept",
            "guarded", "guardedSlot", "prompter", "Q_UNUSED", "Q_EMIT", "new", "delete", "throw"}
EVENT_HANDLER = re.compile(
    r"\b(?:(\w+)\s*::\s*)?(eventFilter|event|\w+Event)\s*\(([^;{()]*)\)\s*(?:const\s*)?(?:override\s*)?\{")
BARE_CALL = re.compile(r"(?<![\w.>:~])(?<!emit )(?<!Q_EMIT )(?<!SIGNAL\()(?<!SLOT\()([A-Za-z_]\w*)\s*\(")
# What an event handler of a widget calls that is a command of ours rather than a helper: our
# commands are named in capitals (FormShow, CloseQuery, OnDrop) or after a click.
COMMAND_NAME = re.compile(r"^(?:[A-Z](?![A-Z_]*$)\w*|(?!handle)\w+Click)$")
PAINTING = {"paintEvent"}
# Words that may stand before a call without making it a declaration.
DECLARATION_NOT = {"return", "else", "case", "throw", "new", "delete", "co_await", "co_return", "do"}


def block_end(code, brace):
    depth = 0
    for j in range(brace, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code)


def guarded_spans(code, start, end):
    spans = []
    for m in re.finditer(r"(?<![\w.>:])guarded\s*\(", code[start:end]):
        _, after = call_arguments(code, start + m.end() - 1)
        spans.append((start + m.start(), after))
    return spans


def unguarded_event_commands(code):
    """(offset, message) of the commands that event handlers run past guarded(): in an event
    filter, every call of our own; in an event handler (showEvent, closeEvent, mouse and key
    events, ...), every call of one of our commands. An exception must not unwind through Qt's
    event code any more than through its signal code."""
    found = []
    for m in EVENT_HANDLER.finditer(code):
        name, params = m.group(2), m.group(3)
        if name == "eventFilter":
            every_call = True
        elif re.search(r"\bQ\w*Event\s*\*", params) and name not in PAINTING:
            every_call = False
        else:
            continue
        brace = m.end() - 1
        end = block_end(code, brace)
        spans = guarded_spans(code, brace, end)
        for c in BARE_CALL.finditer(code, brace, end):
            callee = c.group(1)
            if callee in KEYWORDS or callee.startswith(("Q", "q")) or any(a <= c.start() < b for a, b in spans):
                continue
            before = code[brace + 1:c.start()].rstrip()
            word = re.search(r"(\w+)\s*[*&]?$", before)
            if re.search(r"[\w>]\s*[*&]?$", before) and not (word and word.group(1) in DECLARATION_NOT):
                continue  # `Type name(...)`: a declaration, not a call
            if not every_call and not COMMAND_NAME.match(callee):
                continue
            found.append((c.start(), "%s() runs %s() outside the guard: run it through guarded([&] { ... })"
                          % (name, callee)))
    return found


CATCH = re.compile(r"(?<![\w])catch\s*\(")
SHOWS_ERROR = re.compile(r"\bprompter\s*\(\s*\)\s*\.\s*(showError|showWarning|showInformation|message)\s*\(|"
                         r"(?<![\w.>:])showException\s*\(")


def catches_showing_errors(code):
    """(offset, message) of the catch blocks that put up an error box themselves."""
    found = []
    for m in CATCH.finditer(code):
        _, after = call_arguments(code, m.end() - 1)
        brace = code.find("{", after)
        if brace < 0:
            continue
        if SHOWS_ERROR.search(code, brace, block_end(code, brace)):
            found.append((m.start(), "a catch block shows the error itself: run the command through "
                                     "guarded(command, describe), e.g. describe = messageBetween(\"Error (\", \").\")"))
    return found


def classes_overriding_done(code):
    """The classes that `code` declares or defines a done(int) override for."""
    names = set()
    for m in DONE_OVERRIDE.finditer(code):
        if m.group(1):
            names.add(m.group(1))
        elif m.group(2):
            # Declared inside a class body: the innermost class opened before it.
            heads = [h for h in CLASS_HEAD.finditer(code, 0, m.start()) if block_end(code, h.end() - 1) > m.start()]
            if heads:
                names.add(heads[-1].group(1))
    return names


def defines_members_of(code, classes):
    return any(m.group(1) in classes for m in CLASS_MEMBER.finditer(code)) or \
        any(h.group(1) in classes for h in CLASS_HEAD.finditer(code))


def guard_problems(code, done_classes=None):
    """Every kind of the guard rule in one file's blanked text. `done_classes`: the classes of the
    tree that override done() (by default those of this text)."""
    if done_classes is None:
        done_classes = classes_overriding_done(code)
    done_overridden = bool(done_classes) and defines_members_of(code, done_classes)
    return sorted(unguarded_connects(code, done_overridden) + unguarded_event_commands(code) +
                  catches_showing_errors(code))


STATIC_DIALOG = re.compile(
    r"\b(QMessageBox\s*::\s*(?:critical|warning|information|question|about|aboutQt)|"
    r"QFileDialog\s*::\s*get\w+|QInputDialog\s*::\s*get\w+|QColorDialog\s*::\s*getColor|"
    r"QFontDialog\s*::\s*getFont)\s*\(")


def static_dialogs(code):
    """(offset, message) of the static message boxes and file, input, colour and font dialogs."""
    found = []
    for m in STATIC_DIALOG.finditer(code):
        what = re.sub(r"\s+", "", m.group(1))
        instead = ("prompter().openFile / saveFile" if what.startswith("QFileDialog")
                   else "prompter().inputQuery / inputBox" if what.startswith("QInputDialog")
                   else "prompter().chooseColor" if what.startswith("QColorDialog")
                   else "prompter().chooseFont" if what.startswith("QFontDialog")
                   else "prompter().showError / showWarning / showInformation / ask")
        found.append((m.start(), "%s() past the prompter: use %s" % (what, instead)))
    return found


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
    """(offset, message) of processEvents() calls (on QCoreApplication, QApplication or an
    instance)."""
    return [(m.start(), "processEvents() past the one pump: call PumpMessages() (shell/uCancel_Dialog.h), "
                        "or run the work in a processing run")
            for m in PROCESS_EVENTS.finditer(code)]


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def sources(root):
    for top in PRODUCT_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root), path


# The guard's own catch, the last-resort net of the application object and the prompter, which
# is the message box.
CATCH_ALLOWED = {"platform/ui/Guarded.h", "platform/ui/Guarded.cpp", "platform/ui/Application.cpp"}
STATIC_DIALOG_ALLOWED = {"platform/ui/Prompter.cpp"}


def check(rule, root):
    problems = []
    files = []
    for rel, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            files.append((rel, strip_comments_and_strings(f.read())))
    done_classes = set()
    for _, code in files:
        done_classes |= classes_overriding_done(code)
    for rel, code in files:
        if rule == "guard":
            hits = guard_problems(code, done_classes)
            if rel in CATCH_ALLOWED:
                hits = [h for h in hits if not h[1].startswith("a catch block")]
        elif rule == "pump":
            hits = [] if rel in PUMP_ALLOWED else pumping_calls(code)
        else:
            hits = [] if rel in STATIC_DIALOG_ALLOWED else static_dialogs(code)
            if not (rel in EXEC_ALLOWED and EXEC_ALLOWED[rel] is None):
                hits += [(h, "exec() past the prompter: run the dialog with prompter().execDialog(dialog)")
                         for h in bypassing_execs(code, EXEC_ALLOWED.get(rel))]
        problems += ["%s:%d: %s" % (rel, line_of(code, h), what) for h, what in sorted(hits)]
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
    ("guard", "a menu item's text and lambda", 'menu->addAction("&Print", [this] { print(); });', 1),
    ("guard", "a menu item's handler passed on", 'menu->addAction(QStringLiteral("Group"), &screen, std::move(handler));', 1),
    ("guard", "a menu item's text and guarded handler", 'menu->addAction(tr("Go"), guardedSlot([this] { go(); }));', 0),
    ("guard", "a menu item with an icon and text", "menu->addAction(icon, caption);", 0),
    ("guard", "a deferred lambda", "QTimer::singleShot(0, this, [this] { run(); });", 1),
    ("guard", "a deferred lambda without context", "QTimer::singleShot(100, [this] { run(); });", 1),
    ("guard", "a deferred member", "QTimer::singleShot(0, this, &TApp::drain);", 1),
    ("guard", "a deferred guarded member", "QTimer::singleShot(0, this, guardedSlot(this, &TApp::drain));", 0),
    ("guard", "a deferred Qt slot", "QTimer::singleShot(10, &w, &QWidget::close);", 0),
    ("guard", "an invoked lambda", "QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);", 1),
    ("guard", "an invoked member by name", 'QMetaObject::invokeMethod(obj, "refresh", Qt::QueuedConnection);', 1),
    ("guard", "a direct invoke by name", 'QMetaObject::invokeMethod(&d, "run", Qt::DirectConnection, Q_RETURN_ARG(int, r));', 0),
    ("guard", "an invoked guarded lambda",
     "QMetaObject::invokeMethod(this, guardedSlot([this] { refresh(); }), Qt::QueuedConnection);", 0),
    ("guard", "a timer's lambda", "timer->callOnTimeout([this] { tick(); });", 1),
    ("guard", "a double click in an event filter",
     "bool TfrmX::eventFilter(QObject* w, QEvent* e) {\n  if (e->type() == QEvent::MouseButtonDblClick) {\n"
     "    rbtnA->setChecked(true);\n    btnCreateClick();\n    return true;\n  }\n"
     "  return TKorbinetChildForm::eventFilter(w, e);\n}", 1),
    ("guard", "an event filter's helper call", "bool F::eventFilter(QObject* o, QEvent* e) override {\n"
     "  if (e->type() == QEvent::Show) fit(static_cast<QWidget*>(o));\n  return false;\n}", 1),
    ("guard", "an event filter guarded",
     "bool TfrmX::eventFilter(QObject* w, QEvent* e) {\n  if (e->type() == QEvent::MouseButtonDblClick) {\n"
     "    guarded([&] { btnCreateClick(); });\n    return true;\n  }\n  return QWidget::eventFilter(w, e);\n}", 0),
    ("guard", "an event filter declaring and casting",
     "bool TfrmX::eventFilter(QObject* w, QEvent* e) {\n  auto* edit = qobject_cast<QLineEdit*>(w);\n"
     "  QRect r(0, 0, 1, 1);\n  return edit && QDialog::eventFilter(w, e);\n}", 0),
    ("guard", "a command on showing", "void TfrmX::showEvent(QShowEvent* e) {\n  QDialog::showEvent(e);\n"
     "  if (!shown_) FormShow();\n}", 1),
    ("guard", "a command on closing", "void TfrmX::closeEvent(QCloseEvent* e) {\n"
     "  if (!CloseQuery()) e->ignore();\n}", 1),
    ("guard", "a command on closing guarded", "void TfrmX::closeEvent(QCloseEvent* e) {\n  bool ok = false;\n"
     "  guarded([&] { ok = CloseQuery(); });\n  if (!ok) e->ignore();\n}", 0),
    ("guard", "a widget's own helpers on a mouse event", "void W::mousePressEvent(QMouseEvent* e) {\n"
     "  const int hit = buttonAt(e->pos());\n  setFocus();\n  update();\n}", 0),
    ("guard", "a signal from a mouse event", "void W::mouseDoubleClickEvent(QMouseEvent*) { emit DoubleClicked(); }", 0),
    ("guard", "painting", "void W::paintEvent(QPaintEvent*) { QPainter p(this); Draw(p); }", 0),
    ("guard", "Qt's accept where done() is overridden",
     "class TfrmX : public QDialog {\n  void done(int result) override;\n};\n"
     "TfrmX::TfrmX() { connect(btnOk, &QPushButton::clicked, this, &QDialog::accept); }", 1),
    ("guard", "Qt's reject where done() is defined",
     "void TfrmX::done(int r) { QDialog::done(r); }\n"
     "void TfrmX::build() { connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject); }", 1),
    ("guard", "Qt's accept guarded where done() is overridden",
     "class TfrmX : public QDialog {\n  void done(int result) override;\n};\n"
     "TfrmX::TfrmX() { connect(btnOk, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept)); }", 0),
    ("guard", "a catch block's own error box",
     "try {\n  run();\n} catch (const std::exception& e) {\n  prompter().showError(fromCp1252(e.what()));\n}", 1),
    ("guard", "a catch block's default box", "try { run(); } catch (const std::exception& e) { showException(e); }", 1),
    ("guard", "a catch block's own box on any failure",
     'try { run(); } catch (...) { prompter().message(MsgKind::Error, "Failed", MsgButtons::Ok, {}); }', 1),
    ("guard", "a catch block that cleans up", "try { run(); } catch (...) { Rebind(); throw; }", 0),
    ("guard", "the describe form", "guarded([&] { run(); }, messageBetween(\"Error (\", \").\"));", 0),
    # Raw strings with quotes inside, where a plain string's reading would leave code in the open.
    ("guard", "in a u8 raw string", 'auto s = u8R"(x" connect(a, b, c, [this] { run(); }); "y)";', 0),
    ("guard", "in a wide raw string with a delimiter", 'auto s = LR"x(a" try {} catch (...) { showException(e); } ")" )x";', 0),
    ("guard", "in a u8 string", 'auto s = u8"QTimer::singleShot(0, this, [this] { run(); });";', 0),
    ("guard", "in u and U raw strings", 'auto s = uR"(a" addAction("a", [] {}); ")" + UR"(b" addAction("b", [] {}); ")";', 0),
    ("guard", "in a u8 string with an escaped quote", 'auto s = u8"a\\" connect(a, b, c, [this] { run(); }); \\"b";', 0),
    ("guard", "after a wide character", "auto c = L'('; connect(b, &QPushButton::clicked, this, [this] { run(); });", 1),
    ("guard", "after a digit separator", "int n = 1'000; connect(b, &QPushButton::clicked, this, [this] { run(); });", 1),
    ("dialogs", "a static message box", 'QMessageBox::critical(this, "Korbinet", text);', 1),
    ("dialogs", "a static question", "if (QMessageBox::question(this, t, q) == QMessageBox::Yes) go();", 1),
    ("dialogs", "a static open dialog", 'const QString f = QFileDialog::getOpenFileName(this, "Open");', 1),
    ("dialogs", "a static save dialog", "QString f = QFileDialog :: getSaveFileName(this);", 1),
    ("dialogs", "a static folder dialog", "QString d = QFileDialog::getExistingDirectory(this);", 1),
    ("dialogs", "a static input box", "QString v = QInputDialog::getText(this, c, p);", 1),
    ("dialogs", "a message box's enum", "b = QMessageBox::Ok | QMessageBox::Cancel;", 0),
    ("dialogs", "through the prompter's file dialog", "const FileDialogResult r = prompter().openFile(request);", 0),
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

RULES = {"guard": guard_problems,
         "dialogs": lambda code: static_dialogs(code) + bypassing_execs(code, None),
         "pump": pumping_calls}


def selftest():
    failures = []
    for rule, name, snippet, expected in SELFTEST:
        code = strip_comments_and_strings(snippet)
        hits = RULES[rule](code)
        if len(hits) != expected:
            failures.append("%s / %s: %d found, %d expected %s" % (rule, name, len(hits), expected,
                                                                    [w for _, w in hits]))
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

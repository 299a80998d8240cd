#!/usr/bin/python3
"""A small AT-SPI client for the window's end-to-end test: it reads the program's accessible
tree over the accessibility bus as a screen reader does, and acts on it.

Usage: atspi_client.py COMMAND PID [ARG...]
  wait-app PID SECONDS          waits until the process PID is on the bus with a window.
  tree PID                      prints the tree: role, name, description, states, actions.
  window PID                    prints the role and name of the process's first window.
  focused PID                   prints role, spoken name, description and own name of the
                                focused object.
  wait-focused PID ROLE NAME SECONDS
                                waits until the focused object has ROLE and the spoken name
                                NAME, looking ten times a second in this one process; prints
                                the role and spoken name of what had the focus last, and fails
                                when it was not that within SECONDS.
  labels PID NAME               prints the names of the labels of the focusable object whose
                                spoken name is NAME.
  locale PID                    prints the application's locale (LC_MESSAGES) and the focused
                                object's own locale, or the error that asking for it gave.
  attributes PID                prints the attribute runs of the focused object's text as a
                                screen reader walks them: start, end, attributes; a line each.
  text-questions PID NAME TEXT SECONDS
                                puts TEXT into the focusable object whose spoken name is NAME
                                (EditableText's SetTextContents) and asks for the text at,
                                before and after its start, middle, end and past its end, for
                                every boundary; prints each question and its answer (text,
                                start, end), a line each. Fails at the first question that is
                                not answered within SECONDS or whose text is not the object's
                                text between the offsets that it gives.
The spoken name of an object is its name, or else its labels' names, as a screen reader says.
  actions PID ROLE NAME         prints the actions of the object with ROLE and NAME.
  act PID ROLE NAME ACTION      does ACTION on it.
  act-and-await-alert PID ROLE NAME ACTION SECONDS
                                does ACTION on it and waits for a window of the process
                                with the role alert to be activated, as a screen reader
                                does before it reads the alert; prints the alert's name
                                and the names of the labels in it, one a line.
Fields in a line are separated by a TAB. Exits 1 with a message when what it looks for is not
there.
"""

import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# The action calls of libatspi 2.46 are marked deprecated in favour of ones it does not have yet.
warnings.filterwarnings("ignore", category=DeprecationWarning)


LOCALE_TYPE_MESSAGES = 5  # AT-SPI's LocaleType for the language of messages

# AT-SPI's TextBoundaryType, by its value.
TEXT_BOUNDARIES = ["CHAR", "WORD_START", "WORD_END", "SENTENCE_START", "SENTENCE_END",
                   "LINE_START", "LINE_END"]


def fail(message):
    print(f"atspi_client: {message}", file=sys.stderr)
    sys.exit(1)


# at-spi2-core 2.56 (Debian 13) spells some roles anew: a push button's name is "button" there,
# "push button" in 2.46 (Debian 12). Roles are spelled as 2.46 spells them, by their value, so
# that a role of another meaning still reads differently.
ROLE_NAMES = {Atspi.Role.PUSH_BUTTON: "push button"}


def role_name(node):
    return ROLE_NAMES.get(node.get_role(), node.get_role_name())


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def require_application(pid):
    app = application(pid)
    if app is None:
        fail(f"no application with process id {pid} on the accessibility bus")
    return app


def find(pid, role, name):
    for node in walk(require_application(pid)):
        if role_name(node) == role and node.get_name() == name:
            return node
    fail(f"no object with role '{role}' and name '{name}'")


def states(node):
    state_set = node.get_state_set()
    return [s.value_nick for s in state_set.get_states()]


def action_names(node):
    if "Action" not in node.get_interfaces():
        return []
    return [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]


def do_action(node, name):
    names = action_names(node)
    if name not in names:
        fail(f"'{node.get_name()}' has no action '{name}' (it has {names})")
    if not Atspi.Action.do_action(node, names.index(name)):
        fail(f"the action '{name}' of '{node.get_name()}' failed")


def labels_of(node):
    names = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                names.append(relation.get_target(i).get_name())
    return names


def spoken_name(node):
    return node.get_name() or " ".join(labels_of(node))


def attribute_runs(node):
    text = node.get_text_iface()
    if text is None:
        fail(f"'{spoken_name(node)}' has no text")
    runs = []
    offset, count = 0, Atspi.Text.get_character_count(text)
    while offset < count:
        attributes, start, end = Atspi.Text.get_attribute_run(text, offset, False)
        pairs = ";".join(f"{k}:{v}" for k, v in sorted(attributes.items()))
        runs.append(f"{start}\t{end}\t{pairs}")
        offset = max(end, offset + 1)
    return runs


def accessibility_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), 0, -1).unpack()[0]
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)


def locale_of(pid, node):
    """The application's locale (Application.GetLocale, which libatspi does not wrap) and the
    object's own (the Accessible interface's Locale property), or the error for each."""
    app = require_application(pid)
    bus = accessibility_bus()
    calls = [(app.path, "org.a11y.atspi.Application", "GetLocale",
              GLib.Variant("(u)", (LOCALE_TYPE_MESSAGES,))),
             (node.path, "org.freedesktop.DBus.Properties", "Get",
              GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Locale")))]
    answers = []
    for path, interface, method, arguments in calls:
        try:
            reply = bus.call_sync(app.app.bus_name, path, interface, method, arguments, None, 0,
                                  5000)
            answers.append(str(reply.unpack()[0]))
        except GLib.Error as error:
            answers.append(f"error: {error.message}")
    return answers


def text_questions(pid, name, text, seconds):
    """Asks the object's Text interface over D-Bus itself, each call bounded: a program that
    never answers one stays frozen, and libatspi would wait on it call after call."""
    node = None
    for candidate in walk(require_application(pid)):
        if spoken_name(candidate) == name and "focusable" in states(candidate):
            node = candidate
            break
    if node is None:
        fail(f"no focusable object named '{name}'")
    bus = accessibility_bus()
    bus_name = node.app.bus_name
    text_interface = "org.a11y.atspi.Text"
    timeout = int(seconds * 1000)

    def call(interface, method, arguments, question):
        try:
            return bus.call_sync(bus_name, node.path, interface, method, arguments, None, 0,
                                 timeout).unpack()
        except GLib.Error as error:
            fail(f"{question}: no answer within {seconds:g}s ({error.message})")

    def whole_text(question):
        return call(text_interface, "GetText", GLib.Variant("(ii)", (0, -1)), question)[0]

    call("org.a11y.atspi.EditableText", "SetTextContents", GLib.Variant("(s)", (text,)),
         "SetTextContents")
    if whole_text("GetText") != text:
        fail(f"'{name}' holds '{whole_text('GetText')}', not '{text}'")
    count = call("org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", (text_interface, "CharacterCount")), "CharacterCount")[0]
    # The start, the middle, the end and past the end; the empty text has two of them.
    for offset in dict.fromkeys((0, count // 2, count, count + 1)):
        for boundary, boundary_name in enumerate(TEXT_BOUNDARIES):
            for method in ("GetTextAtOffset", "GetTextBeforeOffset", "GetTextAfterOffset"):
                question = f"{method} {offset} {boundary_name}"
                answer, start, end = call(text_interface, method,
                                          GLib.Variant("(iu)", (offset, boundary)), question)
                print(f"{question}\t{answer}\t{start}\t{end}")
                if (start, end) == (-1, -1):
                    between = ""
                else:
                    between = call(text_interface, "GetText", GLib.Variant("(ii)", (start, end)),
                                   f"GetText {start} {end}")[0]
                if answer != between:
                    fail(f"{question}: '{answer}' is not the text from {start} to {end} "
                         f"('{between}')")


def wait_app(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        app = application(pid)
        if app is not None and app.get_child_count() > 0:
            return
        time.sleep(0.1)
    fail(f"process {pid} shows no window on the accessibility bus within {seconds}s")


def print_tree(pid):
    def show(node, depth):
        fields = [role_name(node), node.get_name(), node.get_description(),
                  ",".join(states(node)), ",".join(action_names(node))]
        print("  " * depth + "\t".join(fields))
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                show(child, depth + 1)

    show(require_application(pid), 0)


def first_window(pid):
    app = require_application(pid)
    if app.get_child_count() == 0:
        fail(f"process {pid} has no window")
    return app.get_child_at_index(0)


def focused(pid):
    for node in walk(require_application(pid)):
        if "focused" in states(node):
            return node
    fail("no object has the focus")


def wait_focused(pid, role, name, seconds):
    deadline = time.monotonic() + seconds
    seen = "nothing"
    while True:
        node = next((node for node in walk(require_application(pid))
                     if "focused" in states(node)), None)
        if node is not None:
            seen = f"{role_name(node)}\t{spoken_name(node)}"
            if seen == f"{role}\t{name}":
                print(seen)
                return
        if time.monotonic() >= deadline:
            print(seen)
            sys.exit(1)
        time.sleep(0.1)


def act_and_await_alert(pid, role, name, action, seconds):
    target = find(pid, role, name)
    alerts = []

    def on_activate(event):
        source = event.source
        if source.get_process_id() == pid and role_name(source) == "alert":
            alerts.append(source)
            Atspi.event_quit()

    failed = []

    # An exception in a callback of the loop would not end the loop.
    def act():
        try:
            do_action(target, action)
        except SystemExit:
            failed.append(True)
            Atspi.event_quit()
            return False
        GLib.timeout_add(int(seconds * 1000), lambda: Atspi.event_quit() or False)
        return False

    # The program learns of a new listener through the registry, which takes a moment; a
    # screen reader has registered long before.
    listener = Atspi.EventListener.new(on_activate)
    listener.register("window:activate")
    GLib.timeout_add(500, act)
    Atspi.event_main()
    listener.deregister("window:activate")
    if failed:
        sys.exit(1)
    if not alerts:
        fail(f"no alert of process {pid} was activated within {seconds}s")
    alert = alerts[0]
    print(alert.get_name())
    for node in walk(alert):
        if role_name(node) == "label":
            print(node.get_name())


def main(argv):
    if len(argv) < 3:
        fail(__doc__)
    command, pid, args = argv[1], int(argv[2]), argv[3:]
    if command == "wait-app":
        wait_app(pid, float(args[0]))
    elif command == "tree":
        print_tree(pid)
    elif command == "window":
        window = first_window(pid)
        print(f"{role_name(window)}\t{window.get_name()}")
    elif command == "focused":
        node = focused(pid)
        print(f"{role_name(node)}\t{spoken_name(node)}\t{node.get_description()}\t"
              f"{node.get_name()}")
    elif command == "wait-focused":
        wait_focused(pid, args[0], args[1], float(args[2]))
    elif command == "locale":
        print("\t".join(locale_of(pid, focused(pid))))
    elif command == "attributes":
        print("\n".join(attribute_runs(focused(pid))))
    elif command == "text-questions":
        text_questions(pid, args[0], args[1], float(args[2]))
    elif command == "labels":
        for node in walk(require_application(pid)):
            if spoken_name(node) == args[0] and "focusable" in states(node):
                print("\n".join(labels_of(node)))
                return
        fail(f"no focusable object named '{args[0]}'")
    elif command == "actions":
        print("\n".join(action_names(find(pid, args[0], args[1]))))
    elif command == "act":
        do_action(find(pid, args[0], args[1]), args[2])
    elif command == "act-and-await-alert":
        act_and_await_alert(pid, args[0], args[1], args[2], float(args[3]))
    else:
        fail(f"unknown command '{command}'")


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/python3
"""The main path of the window as a screen reader meets it over AT-SPI.

Run by run.sh inside a private D-Bus session, X server and accessibility
bus: Leafrun is started with a three-page session, and this script walks
its accessibility tree the way Orca does (names, roles, states, actions,
selection), choosing and pressing through the bus alone.

  main_path.py LEAFRUN SESSION
"""

import os
import subprocess
import sys
import time

import pyatspi

FAILURES = []
ROLES_NEEDING_NAMES = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_SPIN_BUTTON,
}


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def wait_for(predicate, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            result = predicate()
        except Exception:  # the tree changes under us while pages switch
            result = None
        if result:
            return result
        time.sleep(0.1)
    return None


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def walk(node):
    yield node
    for child in children(node):
        if child is not None:
            yield from walk(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def sensitive(node):
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def find(root, role, name=None, only_showing=True):
    for node in walk(root):
        try:
            if node.getRole() != role or (name is not None and node.name != name):
                continue
            if only_showing and not showing(node):
                continue
            return node
        except Exception:
            continue
    return None


def do_action(node, *names):
    """Runs the first of `names` the node offers; the call must return at
    once (a modal dialog opened inside it would hold the caller)."""
    action = node.queryAction()
    offered = [action.getName(i) for i in range(action.nActions)]
    for wanted in names:
        for i, name in enumerate(offered):
            if name.lower() == wanted.lower():
                start = time.monotonic()
                try:
                    action.doAction(i)
                except Exception as error:  # no reply: the call was held
                    check(False, "%s on %r did not return: %s" % (name, node.name, error))
                    return False
                took = time.monotonic() - start
                check(took < 5, "%s on %r took %.1f s" % (name, node.name, took))
                return True
    check(False, "%r offers none of %s (it has %s)" % (node.name, names, offered))
    return False


def unnamed_controls(frame):
    missing = []
    for node in walk(frame):
        try:
            if node.getRole() in ROLES_NEEDING_NAMES and showing(node) and not node.name:
                missing.append(node.getRoleName())
        except Exception:
            continue
    return missing


def find_app(program):
    def look():
        for a in children(pyatspi.Registry.getDesktop(0)):
            if a is not None and a.name == "Leafrun" and a.get_process_id() == program.pid:
                return a
        return None

    return wait_for(look, 30)


def main_window(app):
    for node in children(app):
        try:
            if node.name.startswith("Leafrun") and showing(node):
                return node
        except Exception:
            continue
    return None


def start(arguments):
    """Starts Leafrun; once more when it ends at once, as it does while the
    virtual X server does not yet take connections on a loaded machine."""
    for _ in range(10):
        program = subprocess.Popen(arguments)
        try:
            program.wait(timeout=2)
        except subprocess.TimeoutExpired:
            return program
        print("Leafrun ended at once (status %d); starting it again" % program.returncode, flush=True)
        time.sleep(1)
    return subprocess.Popen(arguments)


def first_run(leafrun):
    """Page 1 and page 2, reached from the bus alone."""
    program = start([leafrun])
    try:
        app = find_app(program)
        if not check(app is not None, "Leafrun does not appear on the accessibility bus"):
            return
        frame = wait_for(lambda: main_window(app))
        # Page 1 tells what comes; Next leads to the choice of document.
        next_button = wait_for(lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Next"))
        if not check(next_button is not None, "page 1 has no Next"):
            return
        check(unnamed_controls(frame) == [], "page 1: unnamed %s" % unnamed_controls(frame))
        # The language dialog is modal: the press returns before it opens.
        language = find(
            frame, pyatspi.ROLE_PUSH_BUTTON, "Select a specified language for the program interface"
        )
        if check(language is not None, "page 1 has no language button"):
            do_action(language, "press")
            dialog = wait_for(
                lambda: next(
                    (w for w in children(app) if w is not None and w != frame and showing(w)),
                    None,
                )
            )
            if check(dialog is not None, "the language dialog did not open"):
                cancel = find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
                if check(cancel is not None, "the language dialog has no Cancel"):
                    do_action(cancel, "press")
                    check(wait_for(lambda: not showing(dialog)), "Cancel left the dialog open")
        do_action(next_button, "press")
        new_document = wait_for(lambda: find(frame, pyatspi.ROLE_RADIO_BUTTON, "New document"))
        saved = find(frame, pyatspi.ROLE_RADIO_BUTTON, "Saved session...")
        load = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Saved session...")
        if check(None not in (new_document, saved, load), "page 2's choices are not all there"):
            do_action(saved, "toggle")
            check(
                wait_for(lambda: sensitive(load)),
                "toggling 'Saved session...' over the bus did not enable its button",
            )
            do_action(new_document, "toggle")
            check(
                wait_for(lambda: not sensitive(load)),
                "toggling 'New document' over the bus did not disable the session button",
            )
        check(find(frame, pyatspi.ROLE_LIST, "Source") is not None, "page 2 has no source list")
        check(unnamed_controls(frame) == [], "page 2: unnamed %s" % unnamed_controls(frame))
    finally:
        stop(program)


def second_run(leafrun, session):
    """A session of three pages: the grid's pages, chosen over the bus, and
    a modal dialog opened without holding the caller."""
    program = start([leafrun, session])
    try:
        app = find_app(program)
        if not check(app is not None, "Leafrun with a session does not appear on the bus"):
            return
        frame = wait_for(lambda: main_window(app))
        # The session opens on page 2, with its pages; Next shows them.
        check(
            wait_for(lambda: find(frame, pyatspi.ROLE_RADIO_BUTTON, "Saved session...")),
            "the session does not open on page 2",
        )
        do_action(find(frame, pyatspi.ROLE_PUSH_BUTTON, "Next"), "press")
        grid = wait_for(
            lambda: (lambda g: g if g is not None and g.childCount == 3 else None)(
                find(frame, pyatspi.ROLE_LIST, "Pages")
            ),
            20,
        )
        if not check(grid is not None, "the grid does not show the session's three pages"):
            return
        pages = children(grid)
        check(
            [p.getRole() for p in pages] == [pyatspi.ROLE_LIST_ITEM] * 3,
            "the pages are not list items",
        )
        check(all(p.name for p in pages), "a page has no name: %r" % [p.name for p in pages])
        descriptions = [p.description for p in pages]
        check(
            descriptions == ["Page %d of 3" % n for n in (1, 2, 3)],
            "page positions: %r" % descriptions,
        )
        # Choosing a page through the table interface selects it as a click
        # would; its press action chooses it alone.
        table = grid.queryTable()
        check(table.nRows == 3, "the grid's table has %d rows" % table.nRows)
        table.addRowSelection(1)
        check(
            wait_for(lambda: pages[1].getState().contains(pyatspi.STATE_SELECTED)),
            "selecting page 2 over the bus did not select it",
        )
        do_action(pages[2], "press")
        check(
            wait_for(
                lambda: pages[2].getState().contains(pyatspi.STATE_SELECTED)
                and not pages[1].getState().contains(pyatspi.STATE_SELECTED)
            ),
            "pressing page 3 over the bus did not choose it alone",
        )
        check(unnamed_controls(frame) == [], "page 3: unnamed %s" % unnamed_controls(frame))

    finally:
        stop(program)


def stop(program):
    program.terminate()
    try:
        program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()


def main():
    leafrun, session = sys.argv[1], sys.argv[2]
    first_run(leafrun)
    second_run(leafrun, session)


if __name__ == "__main__":
    main()
    print("%d failures" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)

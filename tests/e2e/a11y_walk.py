#!/usr/bin/python3
"""Walks the running program's windows as a screen reader sees them (AT-SPI):
the main window, the editor panel, the find dialog, the text entry, the update
wizard, a reminder box and a close countdown box. Every control must carry a
name; the two boxes must be alerts. Opens each window through the controls a
screen reader user presses.
Usage: a11y_walk.py <program> <output directory>"""
import subprocess
import sys
import time

import pyatspi

PRODUCT = "Vornix时间"

# What a user operates or reads as one thing; cells, items and scroll bars
# belong to the control around them.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_PAGE_TAB_LIST,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_DATE_EDITOR,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_TOOL_BAR,
    pyatspi.ROLE_STATUS_BAR,
    pyatspi.ROLE_PROGRESS_BAR,
}
INSIDE_ONE_CONTROL = {
    pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SCROLL_BAR,
}

problems = []


def fail(text):
    print("FAIL: " + text, flush=True)
    problems.append(text)


def wait_for(what, seconds, find):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = find()
        except Exception:  # a window going away mid-walk
            found = None
        if found:
            return found
        time.sleep(0.25)
    raise SystemExit("FAIL: " + what)


def children(acc):
    try:
        return [c for c in acc if c is not None]
    except Exception:
        return []


def application():
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app.name == PRODUCT:
            return app
    return None


def top_windows():
    app = application()
    return children(app) if app else []


def window_titled(title):
    return lambda: next((w for w in top_windows() if w.name == title and showing(w)), None)


def window_starting(prefix):
    return lambda: next((w for w in top_windows() if w.name.startswith(prefix) and showing(w)), None)


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def path_of(acc, root):
    parts = []
    while acc is not None and acc != root:
        parts.append("%s '%s'" % (acc.getRoleName(), acc.name))
        acc = acc.parent
    return " < ".join(parts)


def controls(root):
    """Every control under root, with none of the parts inside one."""
    found = []
    stack = [root]
    while stack:
        acc = stack.pop()
        for c in children(acc):
            role = c.getRole()
            if role in CONTROL_ROLES:
                found.append(c)
            if role not in INSIDE_ONE_CONTROL:
                stack.append(c)
    return found


def check_names(title, window):
    found = controls(window)
    print("%s: %d controls" % (title, len(found)), flush=True)
    for c in found:
        name = (c.name or "").strip()
        if not name:
            fail("%s: a %s has no name (%s)" % (title, c.getRoleName(), path_of(c, window)))
        elif name.strip(".…◎ ") == "":
            fail("%s: a %s is named only '%s' (%s)" % (title, c.getRoleName(), name, path_of(c, window)))
    return found


def find_control(root, roles, name):
    """A control of one of the roles, named name (mnemonic marks aside)."""
    for c in controls(root):
        if c.getRole() in roles and (c.name or "").replace("&", "") == name.replace("&", ""):
            return c
    return None


BUTTONS = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)


def press(root, name):
    """Presses a button through its accessible action, as a screen reader does."""
    c = wait_for("no button '%s' in '%s'" % (name, root.name), 10, lambda: find_control(root, BUTTONS, name))
    c.queryAction().doAction(0)


def check_alert(title, window):
    if window.getRole() != pyatspi.ROLE_ALERT:
        fail("%s: the box is a %s, not an alert" % (title, window.getRoleName()))
    if not (window.description or "").strip() and not any(
            (c.name or "").strip() for c in children(window) if c.getRole() == pyatspi.ROLE_LABEL):
        fail("%s: the box's text is not readable" % title)
    check_names(title, window)


def main():
    program, out = sys.argv[1], sys.argv[2]
    main_window = wait_for("the main window is not on the accessibility bus", 30, window_starting(PRODUCT + " - "))
    check_names("main window", main_window)

    press(main_window, "面板")
    editor = wait_for("the editor panel did not open", 10, window_titled("参数设置"))
    check_names("editor", editor)

    entry_button = next((c for c in controls(editor) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON and
                         "弹出提示" in (c.name or "")), None)
    if entry_button is None:
        fail("editor: no button is named for the reminder text's entry")
    else:
        entry_button.queryAction().doAction(0)
        entry = wait_for("the text entry did not open", 10, window_starting("输入"))
        check_names("text entry", entry)
        press(entry, "取消(2)")

    press(main_window, "查找")
    find = wait_for("the find dialog did not open", 10, window_titled("查找表项"))
    check_names("find dialog", find)

    press(main_window, "更新")
    wizard = wait_for("the update wizard did not open", 10, window_starting("《Vornix软件·"))
    check_names("update wizard", wizard)

    # A reminder box, and a close countdown box (the private bus's logind
    # is a mock; the countdown is answered no).
    subprocess.run([program, "--add", "--in", "1s", "--popup", "无障碍检查的提醒"], check=True, timeout=30,
                   stdout=subprocess.DEVNULL)
    reminder = wait_for("no reminder box", 20, window_titled("时间到了"))
    check_alert("reminder box", reminder)
    # A snooze button read out alone must say what it does, not just a length.
    for c in controls(reminder):
        if c.getRole() == pyatspi.ROLE_PUSH_BUTTON and "分钟" in c.name and "稍后提醒" not in c.name:
            fail("reminder box: the button '%s' does not say it puts the reminder off" % c.name)
    press(reminder, "确定")
    wait_for("the reminder box stayed", 10, lambda: window_titled("时间到了")() is None)

    subprocess.run([program, "--add", "--in", "1s", "--close", "1"], check=True, timeout=30,
                   stdout=subprocess.DEVNULL)
    countdown = wait_for("no countdown box", 20, window_titled("时间到了"))
    check_alert("countdown box", countdown)
    press(countdown, "否(N)")

    if problems:
        print("%d problems" % len(problems))
        return 1
    print("every control named, both boxes alerts")
    return 0


if __name__ == "__main__":
    sys.exit(main())

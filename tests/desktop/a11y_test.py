#!/usr/bin/python3
"""The programs as a screen reader sees them, through AT-SPI (pyatspi), on
the test run's display: hidden controls of the compact panel are not
showing, the play button is pressed while it plays, and the filer's
entries are named without their marks, the current one checked and a
failed one described so.

    a11y_test.py BIN_DIR    (run under dbus-run-session)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

BIN = sys.argv[1]
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(pred, seconds=15.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = pred()
        except Exception:  # an object gone while it is read: ask again
            value = None
        if value:
            return value
        time.sleep(0.1)
    return None


def states(acc):
    return set(acc.getState().getStates())


def find(acc, role, name, depth=0):
    if acc is None or depth > 12:
        return None
    try:
        if acc.getRoleName() == role and acc.name == name:
            return acc
        for i in range(acc.childCount):
            hit = find(acc.getChildAtIndex(i), role, name, depth + 1)
            if hit:
                return hit
    except Exception:
        return None
    return None


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


work = tempfile.mkdtemp(prefix="zorv-a11y-")
procs = []
player_pid = 0
try:
    for program in ("ZorvKP", "ZorvQRT"):
        shutil.copy(os.path.join(BIN, program), work)
    with open(os.path.join(work, "ZorvKP.cfg"), "w") as f:
        f.write("[Config]\nTopMost=0\nErrorMsg=0\nFreeze=0\nRepeat=1\nExeClose=0\n"
                "[ZorvQRT]\nEndless=0\nKPexit=1\nKPicon=0\n")
    run = os.path.join(work, "run")
    os.mkdir(run, 0o700)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=160x120:rate=25", "-t", "4", "-c:v", "mpeg1video",
                    os.path.join(work, "clip.mpg")], check=True)
    with open(os.path.join(work, "broken.mpg"), "wb") as f:
        f.write(b"\x5a" * 65536)
    with open(os.path.join(work, "two.QRT"), "wb") as f:
        f.write(b":::LIST\r\nbroken.mpg\r\nclip.mpg\r\n")
    env = dict(os.environ, XDG_RUNTIME_DIR=run, QT_QPA_PLATFORM="xcb", ZORV_MPV_AO="null",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # The accessibility bus is up before the programs look for it.
    pyatspi.Registry.getDesktop(0)
    procs.append(subprocess.Popen([os.path.join(work, "ZorvQRT"), os.path.join(work, "two.QRT")],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    filer = wait_for(lambda: application("ZorvQRT"))
    check(filer is not None, "the filer is on the accessibility bus")
    play = wait_for(lambda: find(filer, "push button", "PLAY"))
    check(play is not None, "the filer's PLAY button")
    # PLAY as a screen reader's user presses it: the player starts, the
    # broken entry fails, the clip plays.
    play.queryAction().doAction(0)
    player = wait_for(lambda: application("ZorvKP"))
    check(player is not None, "the player is on the accessibility bus")
    player_pid = player.get_process_id() if player is not None else 0

    button = wait_for(lambda: find(player, "push button", "Play"))
    check(button is not None, "the player's play button")
    check(wait_for(lambda: {pyatspi.STATE_CHECKED, pyatspi.STATE_PRESSED} <= states(button)),
          "the play button is pressed and checked while the clip plays")
    check(pyatspi.STATE_SHOWING in states(button), "the play button is showing")
    freeze = find(player, "check box", "Freeze")
    check(freeze is not None and pyatspi.STATE_SHOWING not in states(freeze),
          "the compact panel's hidden Freeze box is not showing")

    clip = wait_for(lambda: find(filer, "list item", "clip.mpg"))
    check(clip is not None, "the entry is named clip.mpg, without its mark")
    check(clip is not None and wait_for(lambda: pyatspi.STATE_CHECKED in states(clip)),
          "the current entry is checked")
    broken = find(filer, "list item", "broken.mpg")
    check(broken is not None, "the failed entry is named broken.mpg, without its mark")
    check(broken is not None and wait_for(lambda: broken.description == "failed"),
          "the failed entry is described as failed")
    check(broken is not None and pyatspi.STATE_CHECKED not in states(broken),
          "the failed entry is not checked")
finally:
    for p in procs:
        p.terminate()
    for p in procs:
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
    # The filer closes the player it started ("exit"); one left is ended.
    time.sleep(1)
    if player_pid:
        try:
            os.kill(player_pid, 9)
        except OSError:
            pass
    shutil.rmtree(work, ignore_errors=True)

print(f"{len(failures)} failed" if failures else "all passed", flush=True)
sys.exit(1 if failures else 0)

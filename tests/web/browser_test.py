#!/usr/bin/env python3
"""Tests of the web page in a real browser: Debian's chromium, headless,
driven through its DevTools protocol (python3-websocket).

  browser_test.py --page=build-web --vornview=build/vornview [-k NAME]

The page is served from 127.0.0.1 by tools/serve_web.py's handler in this
process; each test opens it in a fresh tab and waits for what the page
shows (the machine's snapshot JSON, the canvas's pixels), never for a fixed
time: the waits end as soon as the page gets there, and only a hang runs
into their limit. The figures of the page's speed are printed, not judged.

Ends with one line "N passed, N failed".
"""
import argparse
import base64
import hashlib
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse
import urllib.request
import zipfile
import zlib
import functools
import http.server

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import serve_web  # noqa: E402

HANG_LIMIT = 120  # seconds: only a page that hangs gets here


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- PNG (the headless snapshot: 8-bit RGB from our own writer) -------------------
def read_png_rgba(path):
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    pos, idat, width, height, kind = 8, b"", 0, 0, None
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            check(depth == 8 and kind in (2, 6), f"{path}: only 8-bit RGB(A) is read here")
        elif tag == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    channels = 3 if kind == 2 else 4
    stride = width * channels
    out = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        for x in range(width):
            px = line[x * channels:x * channels + 3]
            out += px + b"\xff"
    return width, height, bytes(out)


# The page's cheap checksum of a frame (vorn_page.js, frameSum), to find the
# first frame that showed a picture.
def frame_sum(rgba):
    h = 2166136261
    for i in range(0, len(rgba), 97):
        h = ((h ^ rgba[i]) * 16777619) & 0xFFFFFFFF
    return h


# --- The browser -------------------------------------------------------------------
class Browser:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="vorn-chromium-")
        args = ["chromium", "--headless=new", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run", "--no-default-browser-check",
                "--mute-audio", "--window-size=960,720", "--remote-debugging-port=0",
                f"--user-data-dir={self.profile}", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + HANG_LIMIT
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            check(self.process.poll() is None, "chromium ended at its start")
            check(time.monotonic() < deadline, "chromium never opened its DevTools port")
            time.sleep(0.05)
        self.port = int(open(port_file).read().split()[0])

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def new_tab(self):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?about:blank", method="PUT")
        target = json.load(urllib.request.urlopen(request))
        return Tab(self.port, target)


class Tab:
    def __init__(self, port, target):
        self.port = port
        self.id = target["id"]
        self.ws = websocket.create_connection(target["webSocketDebuggerUrl"], timeout=HANG_LIMIT,
                                              suppress_origin=True)
        self.next_id = 0
        self.errors = []  # console errors, uncaught exceptions, failed loads
        self.send("Runtime.enable")
        self.send("Log.enable")
        self.send("Page.enable")

    def close(self):
        self.ws.close()
        urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/close/{self.id}").read()

    def _event(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            self.errors.append("console: " + " ".join(str(a.get("value", a.get("description"))) for a in params["args"]))
        elif method == "Runtime.exceptionThrown":
            d = params["exceptionDetails"]
            self.errors.append("exception: " + d.get("exception", {}).get("description", d.get("text", "")))
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            self.errors.append("log: " + params["entry"]["text"] + " " + params["entry"].get("url", ""))

    def send(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == my_id:
                if "error" in message:
                    raise Failure(f"{method}: {message['error'].get('message')}")
                return message.get("result", {})
            self._event(message)

    def evaluate(self, expression, await_promise=False):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails'].get('exception', {}).get('description')}")
        return result["result"].get("value")

    def open(self, url):
        self.send("Page.navigate", url=url)

    def wait_for(self, what, probe):
        """Polls probe() until it returns something true; returns that."""
        deadline = time.monotonic() + HANG_LIMIT
        last = None
        while time.monotonic() < deadline:
            try:
                last = probe()
            except Failure as e:  # a page between two documents: look again
                last = e
            else:
                if last:
                    return last
            time.sleep(0.05)
        raise Failure(f"the page never showed {what} (last: {str(last)[:300]})")

    def snapshot(self):
        return self.evaluate("window.vorn && window.Module && Module.calledRun ? vorn.snapshot() : null")

    def wait_for_snapshot(self, what, test):
        return self.wait_for(what, lambda: (lambda s: s if s and test(s) else None)(self.snapshot()))

    def canvas_digest(self):
        return self.evaluate("""(async () => {
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const h = await crypto.subtle.digest('SHA-256', d);
            return [c.width, c.height, Array.from(new Uint8Array(h)).map(b => b.toString(16).padStart(2, '0')).join('')];
        })()""", await_promise=True)

    def canvas_rgba(self):
        b64 = self.evaluate("""(() => {
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode.apply(null, d.subarray(i, i + 32768));
            return btoa(s);
        })()""")
        return base64.b64decode(b64)

    def ending_shown(self):
        # (Until the page's document is there, nothing is shown.)
        return self.evaluate("(e => !!e && !e.hidden)(document.getElementById('ending'))")

    def task_seconds(self):
        metrics = self.send("Performance.getMetrics")["metrics"]
        return next(m["value"] for m in metrics if m["name"] == "TaskDuration")

    def key(self, kind, key, code, vk):
        self.send("Input.dispatchKeyEvent", type=kind, key=key, code=code, windowsVirtualKeyCode=vk,
                  nativeVirtualKeyCode=vk)


KEYS = {"down": ("ArrowDown", "ArrowDown", 40), "esc": ("Escape", "Escape", 27), "enter": ("Enter", "Enter", 13),
        "c": ("c", "KeyC", 67), "f2": ("F2", "F2", 113)}


def press(tab, name):
    tab.key("rawKeyDown", *KEYS[name])


def release(tab, name):
    tab.key("keyUp", *KEYS[name])


def scroll_lines(s):
    return s["crtc_start"] // 80 * s["char_height"] + s["preset_row_scan"]


def on_selection_screen(s):
    return s["keyboard_vector"] == "bios" and "80x25" in "".join(s["text"])


def in_viewer(s):
    return s["keyboard_vector"] == "program"


# --- The tests ---------------------------------------------------------------------
class Suite:
    def __init__(self, args, browser, base):
        self.args = args
        self.browser = browser
        self.base = base
        self.figures = []
        self.work = tempfile.mkdtemp(prefix="vorn-web-test-")

    def tab(self, query=""):
        t = self.browser.new_tab()
        t.open(self.base + "index.html" + query)
        return t

    def headless_snapshot(self, name, options=()):
        prefix = os.path.join(self.work, name + "".join(options))
        subprocess.run([self.args.vornview, "--video=headless", "--keys=wait:1000", f"--snapshot={prefix}", *options,
                        os.path.join(self.args.examples, name)], check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return json.load(open(prefix + ".json")), read_png_rgba(prefix + ".png")

    def test_the_page_loads_with_no_console_error(self):
        t = self.tab()
        s = t.wait_for_snapshot("the selection screen", on_selection_screen)
        check(s["exit_code"] is None, "the program ended at its start")
        t.wait_for("a drawn canvas", lambda: t.evaluate("vorn.stats.frames") > 0)
        check(not t.ending_shown(), "the end of the program is shown at once")
        check(not t.errors, "console errors: " + "; ".join(t.errors))
        t.close()

    def test_a_file_named_in_the_address_shows_the_headless_pixels(self):
        # The address's settings are the command line's options.
        for name, settings, options in (("VORN.ANS", "", ()), ("TOWER.ANS", "", ()),
                                        ("TOWER.ANS", "&modern=1", ("--modern",)),
                                        ("COLOURS.ANS", "&ice=1", ("--ice",)),
                                        ("LONGHALL.ICE", "", ())):  # read the modern way in either profile
            expected_json, (width, height, rgba) = self.headless_snapshot(name, options)
            want = [width, height, hashlib.sha256(rgba).hexdigest()]
            t = self.tab("?file=" + name + settings)
            t.wait_for_snapshot(f"{name} in the viewer",
                                lambda s: in_viewer(s) and s["text"] == expected_json["text"])
            try:
                t.wait_for(f"the pixels of the headless snapshot of {name}", lambda: t.canvas_digest() == want)
            except Failure:
                got = t.canvas_rgba()
                differ = sum(1 for i in range(0, min(len(got), len(rgba)), 4) if got[i:i + 3] != rgba[i:i + 3])
                raise Failure(f"{name}: {differ} pixels differ from the headless snapshot "
                              f"(canvas {len(got) // 4} pixels, snapshot {width}x{height})")
            # How soon the picture was there: the first frame drawn with its pixels.
            sums = t.evaluate("vorn.stats.sums")
            times = t.evaluate("vorn.stats.times")
            first = next((times[i] for i, v in enumerate(sums) if v == frame_sum(rgba)), None)
            if first is not None and not settings:
                self.figures.append(f"{name}: first picture {first:.0f} ms after the page began to load")
            check(not t.errors, "console errors: " + "; ".join(t.errors))
            t.close()

    def test_the_classic_modern_switch_starts_the_other_profile(self):
        t = self.tab()
        s = t.wait_for_snapshot("the selection screen", on_selection_screen)
        check("LONGHALL.ICE" not in "".join(s["text"]), "the classic screen lists only *.ANS")
        check(t.evaluate("document.getElementById('modern').checked") is False, "the switch starts on classic")
        check(t.evaluate("document.getElementById('profile').getBoundingClientRect().width > 0"), "no switch shown")
        t.evaluate("document.getElementById('modern').click()")
        t.wait_for("the modern profile in the address", lambda: "modern=1" in t.evaluate("location.search"))
        # Every bundled example, of every type, on the modern selection screen.
        s = t.wait_for_snapshot("the modern selection screen",
                                lambda s: on_selection_screen(s) and "LONGHALL.ICE" in "".join(s["text"]))
        for name in sorted(os.listdir(self.args.examples)):
            if not name.endswith(".md"):
                check(name in "".join(s["text"]), f"{name} is not on the page's drive C:")
        check(t.evaluate("document.getElementById('modern').checked") is True, "the switch does not show modern")
        check(not t.errors, "console errors: " + "; ".join(t.errors))
        t.close()

    def test_a_held_down_scrolls_and_stops_at_the_release(self):
        t = self.tab("?file=TOWER.ANS")
        t.wait_for_snapshot("TOWER.ANS in the viewer", lambda s: in_viewer(s) and scroll_lines(s) == 0)
        press(t, "down")
        first = t.wait_for_snapshot("the picture scrolling", lambda s: scroll_lines(s) >= 16)
        t.evaluate("vorn.stats.reset()")
        # The browser's own count of the main thread's time in tasks (all of
        # them: the program, drawing, the page's rendering).
        t.send("Performance.enable")
        tasks, wall = t.task_seconds(), time.monotonic()
        s = t.wait_for_snapshot("the picture scrolling on", lambda s: scroll_lines(s) >= 176)
        stats = t.evaluate("vorn.stats.reset()")
        tasks, wall = t.task_seconds() - tasks, time.monotonic() - wall
        release(t, "down")
        # Stopped: the same place over three looks a few frames apart.
        seen = []

        def settled():
            seen.append(scroll_lines(t.snapshot()))
            time.sleep(0.1)
            return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]

        t.wait_for("the scrolling stop after the release", settled)
        check(seen[-1] >= scroll_lines(s), "the picture went back up")
        self.figures.append(
            f"scrolling: {stats['framesPerSecond']:.1f} frames a second drawn; the main thread busy "
            f"{100 * tasks / wall:.0f}% of the time in all ({1000 * tasks / wall / 70:.2f} ms of each 70 Hz "
            f"frame), the program {100 * stats['busy']:.0f}% ({stats['busyPerFrame']:.2f} ms a frame, "
            f"{stats['drawingPerFrame']:.2f} ms of it putting the frame on the canvas); "
            f"{(scroll_lines(s) - scroll_lines(first)) * 1000 / max(s['time_ms'] - first['time_ms'], 1):.0f} "
            f"scan lines a second at speed 5")
        check(not t.errors, "console errors: " + "; ".join(t.errors))
        t.close()

    def test_a_key_script_in_the_address_plays_in_real_time_and_the_program_goes_on(self):
        t = self.tab("?file=TOWER.ANS&keys=" + urllib.parse.quote("wait:100 down*600 wait:100"))
        s = t.wait_for_snapshot("the picture scrolled by the script", lambda s: in_viewer(s) and scroll_lines(s) >= 16)
        t.wait_for_snapshot("the script used up", lambda s: s["time_ms"] >= 1500)
        s = t.snapshot()
        check(in_viewer(s) and s["exit_code"] is None, "the program did not go on after the script")
        check(not t.ending_shown(), "the end of the program is shown")
        t.close()

    def test_a_key_held_when_the_page_loses_the_focus_is_let_go(self):
        t = self.tab("?file=TOWER.ANS")
        t.wait_for_snapshot("TOWER.ANS in the viewer", lambda s: in_viewer(s) and scroll_lines(s) == 0)
        press(t, "down")
        t.wait_for_snapshot("the picture scrolling", lambda s: scroll_lines(s) >= 16)
        t.evaluate("window.dispatchEvent(new Event('blur'))")  # another window or tab comes to the front
        seen = []

        def settled():
            seen.append(scroll_lines(t.snapshot()))
            time.sleep(0.1)
            return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]

        t.wait_for("the scrolling stop without a release", settled)
        check(seen[-1] < 176 * 4, "the picture scrolled on to its end")
        t.close()

    def test_a_character_of_the_users_own_layout_is_typed_as_it_is(self):
        t = self.tab()
        t.wait_for_snapshot("the selection screen", on_selection_screen)
        press(t, "c")
        release(t, "c")
        # A German keyboard: the key right of Ö types ä.
        t.send("Input.dispatchKeyEvent", type="keyDown", key="\u00e4", code="Quote", text="\u00e4",
               windowsVirtualKeyCode=222)
        t.send("Input.dispatchKeyEvent", type="keyUp", key="\u00e4", code="Quote", windowsVirtualKeyCode=222)
        t.wait_for_snapshot("the \u00e4 in the path field", lambda s: "\u00e4" in "".join(s["text"]))
        t.close()

    def test_pasted_text_and_keys_typed_ahead_reach_the_path_field_whole(self):
        # Both come in one go, far more than the BIOS key buffer's 15 keys:
        # every character waits for room as the program reads them.
        path = "\\art\\pictures\\of\\a\\long\\path\\for\\the\\web.ans"  # 44 characters
        check(len(path) >= 40, "the path is too short to overflow the buffer")
        paste = """((text) => {
            const dt = new DataTransfer();
            dt.setData('text/plain', text);
            document.getElementById('screen').dispatchEvent(
                new ClipboardEvent('paste', {clipboardData: dt, bubbles: true, cancelable: true}));
        })"""
        burst = """((text) => {
            const code = (c) => c === '\\\\' ? 'Backslash' : c === '.' ? 'Period' :
                /[0-9]/.test(c) ? 'Digit' + c : 'Key' + c.toUpperCase();
            for (const c of text) for (const type of ['keydown', 'keyup'])
                window.dispatchEvent(new KeyboardEvent(type, {key: c, code: code(c), bubbles: true, cancelable: true}));
        })"""
        # The clipboard's controls (an ESC, a bell) are dropped, never keys.
        for how, send, text in (("pasted", paste, path.replace("\\of", "\x1b\\of\x07")),
                                ("typed ahead", burst, path)):
            t = self.tab()
            t.wait_for_snapshot("the selection screen", on_selection_screen)
            press(t, "c")
            release(t, "c")
            t.wait_for_snapshot("the path field", lambda s: "C:\\*.ANS" in "".join(s["text"]))
            t.evaluate(send + "(" + json.dumps(text) + ")")
            t.wait_for_snapshot(f"every character {how} in the path field",
                                lambda s: "C:\\*.ANS" + path.upper() in "".join(s["text"]))
            check(not t.errors, "console errors: " + "; ".join(t.errors))
            t.close()

    def test_a_wheel_notch_scrolls_three_rows(self):
        t = self.tab("?file=TOWER.ANS")
        t.wait_for_snapshot("TOWER.ANS in the viewer", lambda s: in_viewer(s) and scroll_lines(s) == 0)
        t.send("Input.dispatchMouseEvent", type="mouseWheel", x=480, y=360, deltaX=0, deltaY=100)
        s = t.wait_for_snapshot("the picture scrolled by the wheel", lambda s: scroll_lines(s) >= 3 * 16)
        check(s["keyboard_vector"] == "program", "the wheel left the viewer")
        time.sleep(0.3)  # and no further: the hold ended with the third row
        s = t.wait_for_snapshot("the picture after the notch", lambda s: True)
        check(scroll_lines(s) == 3 * 16, f"a notch scrolled {scroll_lines(s)} scan lines, not three rows")
        t.close()

    def test_the_mouse_moves_the_bar_on_the_selection_screen(self):
        t = self.tab()
        s = t.wait_for_snapshot("the selection screen", on_selection_screen)
        row = next(r for r, line in enumerate(s["text"]) if "COLOURS.ANS" in line)
        column = s["text"][row].index("COLOURS.ANS")

        def attribute(s):
            return s["cells"][row][column * 4 + 2:column * 4 + 4]

        on_the_first = attribute(s)
        # A move to the right, as a hand moves a mouse: the bar leaves the
        # first name for one to its right.
        for x in range(480, 600, 10):
            t.send("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=360)
        t.wait_for_snapshot("the bar off COLOURS.ANS", lambda s: attribute(s) != on_the_first)
        t.close()

    def test_the_speaker_sounds_through_web_audio_once_the_page_was_clicked(self):
        t = self.tab()
        t.wait_for_snapshot("the selection screen", on_selection_screen)
        # A click of the middle button, of which the program takes no notice.
        for kind in ("mousePressed", "mouseReleased"):
            t.send("Input.dispatchMouseEvent", type=kind, x=480, y=360, button="middle", clickCount=1)
        t.wait_for("the audio context running", lambda: t.evaluate("vorn.audioState()") == "running")
        # C opens the path field, where F2 is no key: it beeps (500 Hz).
        for name in ("c", "f2"):
            press(t, name)
            release(t, name)
        tones = t.wait_for("the beep and its end", lambda: (lambda v: v if [0, "running"] in v else None)(
            t.evaluate("vorn.stats.tones")))
        check([500, "running"] in tones, f"no 500 Hz tone on a running audio context: {tones}")
        t.close()

    def test_esc_on_the_selection_screen_ends_with_its_message_and_can_start_again(self):
        t = self.tab()
        t.wait_for_snapshot("the selection screen", on_selection_screen)
        press(t, "esc")
        release(t, "esc")
        t.wait_for("the end of the program", t.ending_shown)
        check(t.evaluate("document.getElementById('ending-code').textContent") == "Exit code 0",
              "Esc did not end with exit code 0")
        check(t.snapshot()["exit_code"] == 0, "the machine's last state has no exit code 0")
        # Enter on the focused button starts again; the key is the page's, not
        # the next run's (which would view the file under the bar).
        t.send("Input.dispatchKeyEvent", type="keyDown", key="Enter", code="Enter", windowsVirtualKeyCode=13,
               text="\r")
        again = t.wait_for_snapshot("the selection screen again",
                                    lambda s: s["exit_code"] is None and on_selection_screen(s))
        release(t, "enter")
        s = t.wait_for_snapshot("half a second of the new run", lambda s: s["time_ms"] >= again["time_ms"] + 500)
        check(on_selection_screen(s), "the Enter that started the run again reached it")
        check(not t.errors, "console errors: " + "; ".join(t.errors))
        t.close()

    def test_a_missing_file_shows_the_programs_message(self):
        t = self.tab("?file=NOSUCH.ANS")
        t.wait_for("the end of the program", t.ending_shown)
        check(t.evaluate("document.getElementById('ending-text').textContent") == "File NOSUCH.ANS not found!",
              "not the program's message: " + t.evaluate("document.getElementById('ending-text').textContent"))
        check(t.evaluate("document.getElementById('ending-code').textContent") == "Exit code 1", "not exit code 1")
        # The screen behind shows it too, on the console's first line.
        check(t.snapshot()["text"][0].startswith("File NOSUCH.ANS not found!"), "not on the screen")
        lit = t.evaluate("""(() => {
            const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 720, 16).data;
            let n = 0;
            for (let i = 0; i < d.length; i += 4) if (d[i] || d[i + 1] || d[i + 2]) n++;
            return n;
        })()""")
        check(lit > 100, f"the canvas's first text row is dark ({lit} lit pixels): not the program's last screen")
        t.close()

    def test_a_bad_address_says_what_is_wrong_and_runs_nothing(self):
        t = self.tab("?keys=" + urllib.parse.quote("down*x") + "&file=TOWER.ANS")
        t.wait_for("the end of the program", t.ending_shown)
        text = t.evaluate("document.getElementById('ending-text').textContent")
        check(text.startswith("vornview: --keys: 'down*x': "), "not the command line's message: " + text)
        check(t.evaluate("document.getElementById('ending-code').textContent") == "Exit code 2", "not exit code 2")
        check(not t.errors, "console errors: " + "; ".join(t.errors))
        t.close()

    def test_opened_and_dropped_files_are_listed(self):
        art = os.path.join(self.work, "Chosen Art.ans")
        with open(art, "wb") as f:
            f.write(b"\x1b[1;33mCHOSEN\r\n")
        # Opened on a picture: the files put on C: are listed all the same.
        t = self.tab("?file=VORN.ANS")
        t.wait_for_snapshot("VORN.ANS in the viewer", in_viewer)
        # The file chooser, as the user fills it in.
        document = t.send("DOM.getDocument")
        node = t.send("DOM.querySelector", nodeId=document["root"]["nodeId"], selector="#chooser")
        t.send("DOM.setFileInputFiles", files=[art], nodeId=node["nodeId"])
        t.wait_for_snapshot("the chosen file listed", lambda s: "CHOSEN~1.ANS" in "".join(s["text"]))
        # A drop of two files onto the page.
        t.evaluate("""(() => {
            const dt = new DataTransfer();
            dt.items.add(new File([new TextEncoder().encode('\\x1b[1;32mDROPPED\\r\\n')], 'dropped.ans'));
            dt.items.add(new File([new TextEncoder().encode('SECOND\\r\\n')], 'second.ans'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
        })()""")
        s = t.wait_for_snapshot("the dropped file listed", lambda s: "DROPPED.ANS" in "".join(s["text"]))
        check("CHOSEN~1.ANS" in "".join(s["text"]), "the chosen file went from the list")
        check(on_selection_screen(s), "not on the selection screen")
        # One more after the program has ended: the next run lists it too.
        press(t, "esc")
        release(t, "esc")
        t.wait_for("the end of the program", t.ending_shown)
        t.evaluate("""(() => {
            const dt = new DataTransfer();
            dt.items.add(new File([new TextEncoder().encode('LATE\\r\\n')], 'late.ans'));
            dt.items.add(new File([new TextEncoder().encode('LATER\\r\\n')], 'later.ans'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
        })()""")
        s = t.wait_for_snapshot("the late file listed", lambda s: s["exit_code"] is None and "LATE.ANS" in "".join(s["text"]))
        check(on_selection_screen(s) and not t.ending_shown(), "not the selection screen after the drop")
        check(not t.errors, "console errors: " + "; ".join(t.errors))
        t.close()

    def test_a_picture_dropped_alone_opens_at_once(self):
        t = self.tab()
        t.wait_for_snapshot("the selection screen", on_selection_screen)
        t.evaluate("""(() => {
            const dt = new DataTransfer();
            dt.items.add(new File([new TextEncoder().encode('\\x1b[1;35mALONE ON THE PAGE\\r\\n')], 'Alone Here.ans'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
        })()""")
        s = t.wait_for_snapshot("the dropped picture shown", lambda s: s["text"][0].startswith("ALONE ON THE PAGE"))
        check(in_viewer(s), "not in the viewer")
        check(not t.errors, "console errors: " + "; ".join(t.errors))
        t.close()

    def test_a_dropped_xbin_shows_in_its_own_colours_and_font(self):
        # An XBin of 2 x 1 cells with a palette (colour 1 pure red) and an
        # 8-line font: the page draws from the machine's DAC and font.
        palette = [0, 0, 0, 63, 0, 0] + [32] * 42
        header = list(b"XBIN\x1a") + [2, 0, 1, 0, 8, 0x03]
        data = header + palette + [0xFF] * (256 * 8) + [ord("A"), 0x01, ord("B"), 0x01]
        t = self.tab()
        t.wait_for_snapshot("the selection screen", on_selection_screen)
        t.evaluate("""(() => {
            const dt = new DataTransfer();
            dt.items.add(new File([new Uint8Array(%s)], 'red.xb'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
        })()""" % data)
        s = t.wait_for_snapshot("the XBin shown", lambda s: s.get("font_height") == 8 and s["palette"][1] == "#FF0000")
        check(in_viewer(s), "not in the viewer")
        rgba = t.canvas_rgba()
        red = sum(1 for i in range(0, len(rgba), 4) if rgba[i] == 255 and rgba[i + 1] == 0 and rgba[i + 2] == 0)
        check(red > 100, f"the solid glyphs in colour 1 are not the palette's red ({red} red pixels)")
        check(not t.errors, "console errors: " + "; ".join(t.errors))
        t.close()

    def test_a_dropped_zip_is_a_folder_of_its_members(self):
        pack = io.BytesIO()
        with zipfile.ZipFile(pack, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("FILE_ID.DIZ", "THE PACK\r\n")
            z.writestr("LOGO.ANS", "\x1b[1;33mLOGO\r\n")
            z.writestr("group/A Long Member Name.ans", "deep\r\n")
            z.writestr("notes.txt", "not art")
            z.writestr("../escape.ans", "outside")
            z.writestr("BOMB.ANS", b"\0" * (17 << 20))
        data = list(pack.getvalue())
        t = self.tab("?modern=1")
        t.wait_for_snapshot("the selection screen", on_selection_screen)
        t.evaluate("""(() => {
            const dt = new DataTransfer();
            dt.items.add(new File([new Uint8Array(%s)], 'The Pack.zip'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
        })()""" % json.dumps(data))
        s = t.wait_for_snapshot("the zip listed as a folder", lambda s: "The Pack.z" in "".join(s["text"]))
        check(on_selection_screen(s), "not on the selection screen: a zip opens as a folder")
        members = t.evaluate("Module.FS.readdir('/The Pack.zip').filter(n => n[0] !== '.').sort().join(',')")
        check(members == "FILE_ID.DIZ,LOGO.ANS,group,notes.txt", "not its members: " + members)
        check(t.evaluate("Module.FS.readdir('/The Pack.zip/group').includes('A Long Member Name.ans')"),
              "no nested folder")
        check(not t.evaluate("Module.FS.readdir('/').includes('escape.ans')"), "a member left its folder")
        check(not t.errors, "console errors: " + "; ".join(t.errors))
        t.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True, help="the page's folder (build-web)")
    parser.add_argument("--vornview", required=True, help="the native binary, for headless snapshots")
    parser.add_argument("--examples", default=os.path.join(HERE, "..", "..", "examples"))
    parser.add_argument("-k", default="", help="run only the tests whose name holds this")
    args = parser.parse_args()

    handler = functools.partial(serve_web.Handler, directory=args.page)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"

    sizes = {n: os.path.getsize(os.path.join(args.page, n)) for n in os.listdir(args.page)}
    browser = Browser()
    suite = Suite(args, browser, base)
    suite.figures.append(f"sizes: vornview.wasm {sizes.get('vornview.wasm', 0) / 1024:.0f} KiB, the folder "
                         f"{sum(sizes.values()) / 1024:.0f} KiB")
    passed = failed = 0
    try:
        for name in sorted(n for n in dir(Suite) if n.startswith("test_")):
            if args.k not in name:
                continue
            try:
                getattr(suite, name)()
                passed += 1
                print(f"PASS {name}", flush=True)
            except Exception as e:  # noqa: BLE001 (every fault of a test is its failure)
                failed += 1
                print(f"FAIL {name}: {e}", flush=True)
                if not isinstance(e, Failure):
                    traceback.print_exc()
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(suite.work, ignore_errors=True)
    for line in suite.figures:
        print("figure: " + line)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())

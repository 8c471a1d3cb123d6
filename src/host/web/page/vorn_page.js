// The page's side of the web host (src/host/web/web_host.cpp): the canvas,
// the keyboard, pasted text, mouse and wheel, the speaker through Web Audio,
// the files the user opens or drops, and the end of a run. The program calls in
// through `vorn`; nothing here runs the program or keeps its state.
"use strict";

(() => {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const ending = document.getElementById("ending");
  const endingText = document.getElementById("ending-text");
  const chooser = document.getElementById("chooser");
  const params = new URLSearchParams(window.location.search);

  // Page events, numbered as web_host.cpp reads them.
  const KEY = 1, MOUSE_MOVE = 2, MOUSE_BUTTON = 3, WHEEL = 4, PASTE = 5;
  // A KEY event's first number.
  const KEY_UP = 0, KEY_DOWN = 1, KEY_REPEAT = 2;
  const events = [];
  const held = new Set();  // KeyboardEvent.code of the keys down
  let wake = null;         // ends the program's current sleep early
  let restart = false;     // new files: start the program again
  let restartClicked = null;
  let running = true;      // false while the end of a run is shown
  let audio = null;        // made on the first click or key (browsers ask for a gesture)
  let speakerHz = 0;
  let image = null;
  let pasted = "";         // the text of the PASTE event taken last

  function push(kind, a, b, code, text) {
    events.push({ kind, a, b, code, text });
    if (wake) wake();
  }

  // --- Figures for the tests (and the curious, in the console) --------------
  // Frames drawn; the time and a cheap checksum of the first ones (to tell
  // when a picture first showed); the main thread's time spent running the
  // program rather than waiting, since the last reset().
  const stats = {
    frames: 0,
    times: [],
    sums: [],
    since: performance.now(),
    framesSince: 0,
    waited: 0,
    drawing: 0,
    tones: [],  // [hz, the audio context's state] of each tone the program set
    reset() {
      const now = performance.now();
      const elapsed = Math.max(now - stats.since, 1);
      const frames = stats.frames - stats.framesSince;
      const busyMs = Math.max(elapsed - stats.waited, 0);
      const result = {
        framesPerSecond: frames * 1000 / elapsed,
        busy: busyMs / elapsed,
        busyPerFrame: frames ? busyMs / frames : 0,
        drawingPerFrame: frames ? stats.drawing / frames : 0,
      };
      stats.drawing = 0;
      stats.since = now;
      stats.framesSince = stats.frames;
      stats.waited = 0;
      return result;
    },
  };
  function frameSum(rgba) {
    let h = 2166136261;
    for (let i = 0; i < rgba.length; i += 97) h = Math.imul(h ^ rgba[i], 16777619) >>> 0;
    return h;
  }

  // --- Display -------------------------------------------------------------
  function present(rgba, width, height) {
    stats.frames++;
    if (stats.sums.length < 200) {
      stats.times.push(performance.now());
      stats.sums.push(frameSum(rgba));
    }
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = null;
    }
    if (!image) image = context.createImageData(width, height);
    const start = performance.now();
    image.data.set(rgba);
    context.putImageData(image, 0, 0);
    stats.drawing += performance.now() - start;
  }

  // --- Waiting ---------------------------------------------------------------
  // A zero-delay turn for the browser goes through a message, not a timer:
  // timers that follow each other are held back to 4 ms by the browser.
  const channel = new MessageChannel();
  let afterMessage = null;
  channel.port1.onmessage = () => {
    const f = afterMessage;
    afterMessage = null;
    if (f) f();
  };
  function sleep(milliseconds) {
    const start = performance.now();
    return new Promise((resolve) => {
      let done = false;
      let timer = 0;
      const finish = () => {
        if (done) return;
        done = true;
        stats.waited += performance.now() - start;
        wake = null;
        clearTimeout(timer);
        resolve();
      };
      wake = events.length ? null : finish;
      if (milliseconds >= 1 && !events.length) {
        timer = setTimeout(() => { afterMessage = finish; channel.port2.postMessage(0); }, milliseconds);
      } else {
        afterMessage = finish;
        channel.port2.postMessage(0);
      }
    });
  }

  // --- Keyboard ----------------------------------------------------------------
  // The typed character of a press: one code point, not a key name ("Enter").
  function typedCharacter(e) {
    if (e.ctrlKey || e.metaKey || (e.altKey && !e.getModifierState("AltGraph"))) return 0;
    const chars = Array.from(e.key);
    return chars.length === 1 ? chars[0].codePointAt(0) : 0;
  }
  function keyEvent(e, down) {
    startAudio();
    // Between two runs the keys are the page's (Enter on "Start again"):
    // none of them waits for the next run.
    if (!e.code || !running) return;
    // Browser shortcuts with Ctrl or the system key stay the browser's.
    if (!e.ctrlKey && !e.metaKey) e.preventDefault();
    // Ctrl+V is the page's paste: the text comes as the paste event's, the
    // key itself never reaches the program.
    if (e.code === "KeyV" && (e.ctrlKey || e.metaKey) && !e.altKey) return;
    if (down) held.add(e.code); else held.delete(e.code);
    push(KEY, !down ? KEY_UP : e.repeat ? KEY_REPEAT : KEY_DOWN, down ? typedCharacter(e) : 0, e.code);
  }
  window.addEventListener("keydown", (e) => keyEvent(e, true));
  window.addEventListener("keyup", (e) => keyEvent(e, false));
  // Pasted text goes to the program whole, each character a tap of its key
  // (web_host.cpp hands it to the hosts' shared text path).
  document.addEventListener("paste", (e) => {
    if (!running) return;
    const text = e.clipboardData ? e.clipboardData.getData("text/plain") : "";
    e.preventDefault();
    if (text) push(PASTE, 0, 0, "", text);
  });
  // Keys held when the page loses the focus are let go.
  window.addEventListener("blur", () => {
    for (const code of held) push(KEY, 0, 0, code);
    held.clear();
  });

  // --- Mouse and wheel ---------------------------------------------------------
  // The mouse moves as a PC mouse does, by its own motion (the selection
  // screen reads motion, not places), in pixels of the driver's 640x200 grid
  // over the picture, in hundredths.
  function gridMotion(dx, dy) {
    const r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return;
    const x = Math.round(dx * 64000 / r.width), y = Math.round(dy * 20000 / r.height);
    if (x || y) push(MOUSE_MOVE, x, y);
  }
  canvas.addEventListener("mousemove", (e) => gridMotion(e.movementX, e.movementY));
  function buttonEvent(e, down) {
    if (down) startAudio();
    if (e.button !== 0 && e.button !== 2) return;
    e.preventDefault();
    push(MOUSE_BUTTON, e.button === 0 ? 0 : 1, down ? 1 : 0);
  }
  canvas.addEventListener("mousedown", (e) => buttonEvent(e, true));
  window.addEventListener("mouseup", (e) => buttonEvent(e, false));
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  canvas.addEventListener("wheel", (e) => {
    e.preventDefault();
    push(WHEEL, Math.round(e.deltaY * 100), e.deltaMode);
  }, { passive: false });

  // --- Speaker -------------------------------------------------------------------
  function startAudio() {
    if (audio || typeof AudioContext === "undefined") return;
    try {
      const ctx = new AudioContext();
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.type = "square";
      gain.gain.value = 0;
      oscillator.connect(gain).connect(ctx.destination);
      oscillator.start();
      audio = { ctx, oscillator, gain };
      speaker(speakerHz);
    } catch (err) {
      audio = null;  // no sound on this machine: the speaker stays silent
    }
  }
  function speaker(hz) {
    speakerHz = hz;
    if (stats.tones.length < 100) stats.tones.push([hz, audio ? audio.ctx.state : "none"]);
    if (!audio) return;
    const t = audio.ctx.currentTime;
    // A tone above half the sample rate cannot be played: silence.
    const audible = hz > 0 && hz < audio.ctx.sampleRate / 2;
    if (audible) audio.oscillator.frequency.setValueAtTime(hz, t);
    // A quarter of full scale, so that it does not startle.
    audio.gain.gain.setValueAtTime(audible ? 0.25 : 0, t);
  }
  document.addEventListener("pointerdown", startAudio);

  // --- Files on C: ---------------------------------------------------------------
  // Each file the user opens or drops goes into C:\ under its own name; the
  // program then starts again on the selection screen, which lists it. A
  // zip becomes a folder of that name holding its members (the browser's
  // own inflate, DecompressionStream, unpacks them into the page's memory),
  // so it is listed and entered like a folder. A single picture dropped
  // alone is shown at once, as FILE on the command line would be.
  const kMaxMemberBytes = 16 << 20;   // as the viewer's own archive reader bounds them
  const kMaxArchiveBytes = 256 << 20;
  const kMaxMembers = 65536;
  let openFile = null;                // the picture the next run shows at once

  // The bytes of a deflate stream, or null past `limit` (an archive bomb
  // stops there, whatever its header says).
  async function inflate(data, limit) {
    const reader = new Blob([data]).stream().pipeThrough(new DecompressionStream("deflate-raw")).getReader();
    const chunks = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel();
        return null;
      }
      chunks.push(value);
    }
    const out = new Uint8Array(size);
    let at = 0;
    for (const c of chunks) {
      out.set(c, at);
      at += c.length;
    }
    return out;
  }

  // A member's path as folders of C:, or null for one that would lead out
  // of its folder (a ".." component).
  function memberParts(name) {
    const parts = [];
    for (const part of name.split(/[\/\\]/)) {
      if (part === "..") return null;
      if (part && part !== ".") parts.push(part.replace(/\0/g, "_"));
    }
    return parts;
  }

  // The members of the zip `data` under the folder `top`, from its central
  // directory; what cannot be read (a damaged zip, an encrypted or oversized
  // member) is left out with a line in the console.
  async function unzipInto(top, data) {
    const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
    let end = -1;
    for (let i = data.length - 22; i >= Math.max(0, data.length - 65557); i--) {
      if (view.getUint32(i, true) === 0x06054b50) {
        end = i;
        break;
      }
    }
    if (end < 0) throw new Error("not a zip, or a damaged one");
    const count = Math.min(view.getUint16(end + 10, true), kMaxMembers);
    let at = view.getUint32(end + 16, true);
    let total = 0;
    Module.FS.mkdirTree(top);
    for (let n = 0; n < count; n++) {
      if (at + 46 > data.length || view.getUint32(at, true) !== 0x02014b50) throw new Error("a damaged zip");
      const flags = view.getUint16(at + 8, true);
      const method = view.getUint16(at + 10, true);
      const packed = view.getUint32(at + 20, true);
      const size = view.getUint32(at + 24, true);
      const nameLength = view.getUint16(at + 28, true);
      const skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      const local = view.getUint32(at + 42, true);
      const name = new TextDecoder().decode(data.subarray(at + 46, at + 46 + nameLength));
      at += 46 + skip;
      const parts = memberParts(name);
      if (!parts || !parts.length) continue;
      const path = top + "/" + parts.join("/");
      if (name.endsWith("/") || name.endsWith("\\")) {
        Module.FS.mkdirTree(path);
        continue;
      }
      if (flags & 1 || (method !== 0 && method !== 8) || local + 30 > data.length) {
        console.warn("vornview: " + name + ": a member this page cannot read");
        continue;
      }
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      const stored = data.subarray(start, start + packed);
      const limit = Math.min(kMaxMemberBytes, kMaxArchiveBytes - total);
      const bytes = size > limit ? null : method === 0 ? stored : await inflate(stored, limit).catch(() => null);
      if (!bytes || bytes.length > limit) {
        console.warn("vornview: " + name + ": damaged, or it unpacks to more than " + (limit >> 20) +
          " MiB (an archive bomb?)");
        continue;
      }
      total += bytes.length;
      Module.FS.mkdirTree(top + (parts.length > 1 ? "/" + parts.slice(0, -1).join("/") : ""));
      Module.FS.writeFile(path, bytes);
    }
  }

  async function addFiles(files, dropped) {
    let added = 0;
    let single = null;
    for (const file of files) {
      const name = file.name.replace(/[\/\\\0]/g, "_");
      if (!name || name === "." || name === "..") continue;
      try {
        // (A folder dropped, or a file gone meanwhile, cannot be read.)
        const data = new Uint8Array(await file.arrayBuffer());
        if (/\.zip$/i.test(name)) {
          await unzipInto("/" + name, data);
        } else {
          Module.FS.writeFile("/" + name, data);
          single = name;
        }
        added++;
      } catch (err) {
        console.warn("vornview: cannot put " + name + " on C: (" + err.message + ")");
      }
    }
    if (!added) return;
    openFile = dropped && added === 1 && files.length === 1 ? single : null;
    if (restartClicked) {
      restartClicked(false);  // the end of a run was shown: the next one lists them
      return;
    }
    restart = true;
    if (wake) wake();
  }
  // The classic/modern switch: the page's address says which (&modern=1),
  // and switching starts the program again in the other.
  const modern = document.getElementById("modern");
  modern.checked = params.get("modern") === "1";
  modern.addEventListener("change", () => {
    if (modern.checked) {
      params.set("modern", "1");
    } else {
      params.delete("modern");
    }
    window.location.search = params.toString();
  });
  document.getElementById("open").addEventListener("click", () => chooser.click());
  chooser.addEventListener("change", () => {
    addFiles(Array.from(chooser.files), false);
    chooser.value = "";
    canvas.focus();
  });
  document.addEventListener("dragover", (e) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
  });
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    addFiles(Array.from(e.dataTransfer.files), true);
  });

  // --- The end of a run ---------------------------------------------------------
  function ended(code, message) {
    running = false;
    events.length = 0;
    held.clear();
    speaker(0);
    endingText.textContent = message || "The program has ended.";
    document.getElementById("ending-code").textContent = "Exit code " + code;
    ending.hidden = false;
    document.getElementById("again").focus();
  }
  // The page itself failed (the .wasm not found, a browser without
  // WebAssembly, a file:// address that the browser will not fetch from).
  function failed(what) {
    endingText.textContent = "The viewer could not start: " + what +
      (window.location.protocol === "file:" ? "\nServe the page from a web server (./vorn.sh web)." : "");
    document.getElementById("ending-code").textContent = "";
    document.getElementById("again").hidden = true;
    ending.hidden = false;
  }
  // Resolves with 1 for a run as the page's address says (the button), 0 for
  // one on the selection screen (files were put on C:).
  function waitForRestart() {
    return new Promise((resolve) => {
      restartClicked = (asTheAddressSays) => {
        restartClicked = null;
        restart = false;
        running = true;
        events.length = 0;
        ending.hidden = true;
        canvas.focus();
        resolve(asTheAddressSays ? 1 : 0);
      };
    });
  }
  document.getElementById("again").addEventListener("click", () => {
    if (restartClicked) restartClicked(true);
  });

  window.vorn = {
    present,
    sleep,
    speaker,
    ended,
    failed,
    waitForRestart,
    nextEvent: () => {
      const e = events.shift() || null;
      pasted = e && e.kind === PASTE ? e.text : "";
      return e;
    },
    pastedText: () => pasted,
    takeRestart: () => {
      const r = restart;
      restart = false;
      return r;
    },
    setting: (name) => params.get(name),
    // The picture dropped alone, for the run that follows (once).
    takeOpenFile: () => {
      const f = openFile;
      openFile = null;
      return f;
    },
    audioState: () => (audio ? audio.ctx.state : "none"),
    stats,
    snapshot: () => JSON.parse(Module.UTF8ToString(Module._vorn_snapshot_json())),
  };
  canvas.focus();
})();

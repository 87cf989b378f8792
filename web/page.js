// The page side of the web build: query parameters as the program's command line, the canvas,
// the input queue, the animation frames, browser storage and audio.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  'use strict';
  var query = new URLSearchParams(window.location.search);
  var canvas = document.getElementById('velmora-canvas');
  var args = [];
  var size = query.get('size');
  if (size === null) {
    var dpr = window.devicePixelRatio || 1;
    size = Math.max(1, Math.round(window.innerWidth * dpr)) + 'x' +
      Math.max(1, Math.round(window.innerHeight * dpr));
  }
  args.push('--size', size);
  var forcedOffline = query.get('offline') === '1';
  if (forcedOffline || !navigator.onLine) args.push('--offline');
  if (query.get('seed') !== null) args.push('--seed', query.get('seed'));
  var scriptUrl = query.get('script');
  var scriptPath = '/velmora-script.vscript';
  if (scriptUrl !== null) args.push('--script', scriptPath);
  Module.arguments = args;
  Module.canvas = canvas;

  function report(error) {
    var text = String(error && error.message ? error.message : error);
    console.error('velmora: ' + text);
    document.title = 'velmora: error: ' + text;
  }

  // Touch ids: the lowest free small id for each finger and for the mouse.
  var ids = new Map();
  function idFor(key) {
    if (ids.has(key)) return ids.get(key);
    var used = new Set(ids.values());
    var id = 0;
    while (used.has(id)) id++;
    ids.set(key, id);
    return id;
  }

  // The page's input queue: [kind, x, y, touch id, source], where x and y are pixels of the
  // canvas (y down) and the source is 0 for the DOM's events and 1 for a script's (inject).
  var events = [];
  var KIND = {down: 1, move: 2, up: 3, cancel: 4, escDown: 5, escUp: 6, hidden: 7,
    visible: 8, online: 9, offline: 10};
  // CSS pixels of the page to pixels of the canvas (y down), as the game's window sees them.
  function toCanvas(clientX, clientY) {
    var r = canvas.getBoundingClientRect();
    return [(clientX - r.left) * canvas.width / r.width,
      (clientY - r.top) * canvas.height / r.height];
  }
  function push(kind, key, clientX, clientY) {
    var p = toCanvas(clientX, clientY);
    var id = idFor(key);
    if (kind === KIND.up || kind === KIND.cancel) ids.delete(key);
    events.push([kind, p[0], p[1], id, 0]);
  }

  var page = {
    wake: null,
    contextState: 0,
    persisting: false,
    persistAgain: false,
    marks: {},
    frames: [],
    scriptEvents: [],  // the script's events as the game's side took them from the queue
    sizeCanvas: function (w, h) {
      canvas.width = w;
      canvas.height = h;
      page.fit();
    },
    fit: function () {
      var scale = Math.min(window.innerWidth / canvas.width, window.innerHeight / canvas.height);
      if (query.get('size') !== null) scale = Math.min(scale, 1 / (window.devicePixelRatio || 1));
      canvas.style.width = (canvas.width * scale) + 'px';
      canvas.style.height = (canvas.height * scale) + 'px';
    },
    takeEvent: function (out) {
      var e = events.shift();
      if (!e) return 0;
      HEAPF32[out >> 2] = e[1];
      HEAPF32[(out >> 2) + 1] = e[2];
      HEAPF32[(out >> 2) + 2] = e[3];
      HEAPF32[(out >> 2) + 3] = e[4] || 0;
      if (e[4] === 1 && page.scriptEvents.length < 100000) page.scriptEvents.push(e.slice(0, 4));
      return e[0];
    },
    // A script's input, queued as the DOM's events are (a touch at a pixel of the canvas).
    inject: function (kind, x, y, id) {
      events.push([kind, x, y, id, 1]);
    },
    nextFrame: function () {
      return new Promise(function (resolve) {
        var done = false;
        var finish = function () {
          if (done) return;
          done = true;
          page.wake = null;
          resolve(performance.now());
        };
        page.wake = finish;
        requestAnimationFrame(finish);
      });
    },
    takeContextState: function () {
      var s = page.contextState;
      page.contextState = 0;
      return s;
    },
    putImage: function (pixels, w, h, stride) {
      var ctx = canvas.getContext('2d');
      var image = ctx.createImageData(w, h);
      for (var y = 0; y < h; y++) {
        image.data.set(HEAPU8.subarray(pixels + y * stride, pixels + y * stride + 4 * w), 4 * w * y);
      }
      ctx.putImageData(image, 0, 0);
    },
    persist: function () {
      if (page.persisting) {
        page.persistAgain = true;
        return;
      }
      page.persisting = true;
      FS.syncfs(false, function (err) {
        page.persisting = false;
        if (err) console.warn('velmora: the settings could not be saved: ' + err);
        if (page.persistAgain) {
          page.persistAgain = false;
          page.persist();
        } else {
          page.marks.persisted = performance.now();
        }
      });
    },
    frameTime: function (ms, scene) {
      page.frames.push([performance.now(), ms, scene]);
      if (page.frames.length > 20000) page.frames.splice(0, 10000);
    },
    overlays: function (shown) {
      canvas.dataset.overlays = shown;
    },
    mark: function (what) {
      page.marks[what] = performance.now();
    },
    appendLine: function (element, line) {
      var el = document.getElementById(element);
      if (el) el.textContent += line + '\n';
      if (element === 'velmora-host') console.log(line);
    },
  };
  Module.velmoraPage = page;
  window.velmora = page;

  var audio = {
    unlocked: false,
    music: null,
    musicPaused: false,
    musicVolume: 1,
    effectsVolume: 1,
    effects: new Map(),
    urls: new Map(),
    url: function (path) {
      if (!path) return null;
      if (!audio.urls.has(path)) {
        try {
          var bytes = FS.readFile(path);
          audio.urls.set(path, URL.createObjectURL(new Blob([bytes], {type: 'audio/mpeg'})));
        } catch (e) {
          audio.urls.set(path, null);
        }
      }
      return audio.urls.get(path);
    },
    start: function (element) {
      var played = element.play();
      if (played && played.catch) played.catch(function () {});
    },
    playMusic: function (path, loop) {
      audio.musicOp(3, 0);
      var u = audio.url(path);
      if (!u) return;
      audio.music = new Audio(u);
      audio.music.loop = loop;
      audio.music.volume = audio.musicVolume;
      audio.musicPaused = false;
      if (audio.unlocked) audio.start(audio.music);
    },
    musicOp: function (op, value) {
      var m = audio.music;
      if (op === 4) {
        audio.musicVolume = value;
        if (m) m.volume = value;
      } else if (op === 1) {
        audio.musicPaused = true;
        if (m) m.pause();
      } else if (op === 2) {
        audio.musicPaused = false;
        if (m && audio.unlocked) audio.start(m);
      } else if (op === 3 && m) {
        m.pause();
        audio.music = null;
      }
    },
    playEffect: function (id, path, loop, rate, gain) {
      if (!audio.unlocked) return;  // the browser would refuse it
      var u = audio.url(path);
      if (!u) return;
      var a = new Audio(u);
      a.loop = loop;
      a.playbackRate = rate;
      a.velmoraGain = gain;
      a.volume = Math.min(1, gain * audio.effectsVolume);
      a.onended = function () { audio.effects.delete(id); };
      audio.effects.set(id, a);
      audio.start(a);
    },
    effectOp: function (op, id, value) {
      if (op === 1) {
        var a = audio.effects.get(id);
        if (a) a.pause();
        audio.effects.delete(id);
        return;
      }
      if (op === 5) audio.effectsVolume = value;
      audio.effects.forEach(function (a) {
        if (op === 2) a.pause();
        else if (op === 3) audio.start(a);
        else if (op === 5) a.volume = Math.min(1, a.velmoraGain * value);
      });
      if (op === 4 || op === 6) {
        audio.effects.forEach(function (a) { a.pause(); });
        audio.effects.clear();
      }
      if (op === 6 && audio.music) audio.musicOp(3, 0);
    },
    unlock: function () {
      if (audio.unlocked) return;
      audio.unlocked = true;
      if (audio.music && !audio.musicPaused) audio.start(audio.music);
    },
  };
  Module.velmoraAudio = audio;

  var touchOptions = {passive: false};
  function touches(kind) {
    return function (e) {
      e.preventDefault();
      audio.unlock();
      for (var i = 0; i < e.changedTouches.length; i++) {
        var t = e.changedTouches[i];
        push(kind, 't' + t.identifier, t.clientX, t.clientY);
      }
    };
  }
  canvas.addEventListener('touchstart', touches(KIND.down), touchOptions);
  canvas.addEventListener('touchmove', touches(KIND.move), touchOptions);
  canvas.addEventListener('touchend', touches(KIND.up), touchOptions);
  canvas.addEventListener('touchcancel', touches(KIND.cancel), touchOptions);
  var mouseDown = false;
  canvas.addEventListener('mousedown', function (e) {
    if (e.button !== 0) return;
    audio.unlock();
    mouseDown = true;
    push(KIND.down, 'mouse', e.clientX, e.clientY);
  });
  window.addEventListener('mousemove', function (e) {
    if (!mouseDown) return;
    var r = canvas.getBoundingClientRect();
    var outside = e.clientX < r.left || e.clientY < r.top || e.clientX >= r.right ||
      e.clientY >= r.bottom;
    if (outside) mouseDown = false;  // dragged off the canvas
    push(outside ? KIND.cancel : KIND.move, 'mouse', e.clientX, e.clientY);
  });
  window.addEventListener('mouseup', function (e) {
    if (e.button !== 0 || !mouseDown) return;
    mouseDown = false;
    push(KIND.up, 'mouse', e.clientX, e.clientY);
  });
  window.addEventListener('keydown', function (e) {
    audio.unlock();
    if (e.key === 'Escape' && !e.repeat) events.push([KIND.escDown, 0, 0, 0]);
  });
  window.addEventListener('keyup', function (e) {
    if (e.key === 'Escape') events.push([KIND.escUp, 0, 0, 0]);
  });
  document.addEventListener('visibilitychange', function () {
    events.push([document.hidden ? KIND.hidden : KIND.visible, 0, 0, 0]);
    if (page.wake) page.wake();
    if (document.hidden) page.persist();
  });
  window.addEventListener('online', function () {
    if (!forcedOffline) events.push([KIND.online, 0, 0, 0]);
  });
  window.addEventListener('offline', function () { events.push([KIND.offline, 0, 0, 0]); });
  window.addEventListener('resize', function () { page.fit(); });
  canvas.addEventListener('webglcontextlost', function (e) {
    e.preventDefault();
    page.contextState = 1;
  });
  canvas.addEventListener('webglcontextrestored', function () { page.contextState = 2; });

  Module.print = function (text) { console.log(text); };
  Module.printErr = function (text) { console.warn(text); };
  Module.onAbort = function (what) { report('aborted: ' + what); };
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    // The writable folder lives in the browser's storage, read back before the game starts.
    FS.mkdir('/velmora-data');
    FS.mount(IDBFS, {}, '/velmora-data');
    addRunDependency('velmora-storage');
    FS.syncfs(true, function (err) {
      if (err) console.warn('velmora: the saved settings could not be read: ' + err);
      removeRunDependency('velmora-storage');
    });
    if (scriptUrl !== null) {
      addRunDependency('velmora-script');
      fetch(scriptUrl).then(function (response) {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.text();
      }).then(function (text) {
        FS.writeFile(scriptPath, text);
        removeRunDependency('velmora-script');
      }).catch(function (e) {
        report('cannot load the script ' + scriptUrl + ': ' + e.message);
      });
    }
  });
  page.mark('start');
})();

'use strict';
// The host prelude: what a React Native application expects of its platform, over the host's
// two message pipes (file descriptor 3 from the host, 4 to the host), one JSON object per line.
// The host runs it as `node --eval <prelude> -- <bundle file>`; it waits for the host's "init"
// message, runs the bundle, and from then on serves the host's messages in order.

const fs = require('fs');
const net = require('net');
const path = require('path');
const Module = require('module');

const FROM_HOST = 3;
const TO_HOST = 4;
const bundlePath = path.resolve(process.argv[process.argv.length - 1]);
let hostName = 'host';

// Texts this long travel beside a message's JSON line, as frames of raw UTF-8 (the host's
// MessageCodec describes the form); they are written in slices of this many characters
// through one buffer, so even a very long text needs no buffer of its size.
const FRAME_MINIMUM = 4096;
const WRITE_SLICE = 256 * 1024;
const writeBuffer = Buffer.allocUnsafeSlow(3 * WRITE_SLICE);

// A standard error that is gone (a pipe nobody reads) must not end the runtime; there is
// nowhere left to say so.
process.stderr.on('error', () => {});

function report(text) {
  process.stderr.write(`${hostName}: ${text}\n`);
}

function describe(error) {
  return error instanceof Error && error.stack ? error.stack : String(error);
}

// JSON.stringify escapes an unpaired surrogate as \udXXX, which is not valid UTF-16 for the
// host; it crosses as U+FFFD instead. Paired surrogates are written as characters, so every
// such escape is an unpaired one.
function wellFormed(json) {
  if (!/\\u[dD][89a-fA-F]/.test(json)) return json;
  return json.replace(/(\\+)u([dD][89a-fA-F][0-9a-fA-F]{2})/g, (match, slashes) =>
    slashes.length % 2 === 1 ? `${slashes.slice(1)}\\ufffd` : match);
}

function writeAll(buffer, length) {
  let offset = 0;
  while (offset < length) {
    try {
      offset += fs.writeSync(TO_HOST, buffer, offset, length - offset);
    } catch (error) {
      if (error.code === 'EAGAIN') continue;
      if (error.code === 'EPIPE') process.exit(0);  // the host is gone
      throw error;
    }
  }
}

// Calls `take` with the UTF-8 bytes of each slice of `text` in turn; an unpaired surrogate
// becomes U+FFFD, as in Buffer.
function forEachSlice(text, take) {
  for (let start = 0; start < text.length;) {
    let end = Math.min(text.length, start + WRITE_SLICE);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;  // keep a pair whole
    take(writeBuffer.write(text.slice(start, end), 0, 'utf8'));
    start = end;
  }
}

// Encoding a slice again costs less than Buffer.byteLength on the whole text.
function byteLength(text) {
  let length = 0;
  forEachSlice(text, (bytes) => { length += bytes; });
  return length;
}

function writeFrame(text) {
  forEachSlice(text, (bytes) => writeAll(writeBuffer, bytes));
}

function pointerToken(key) {
  return /[~/]/.test(key) ? key.replace(/~/g, '~0').replace(/\//g, '~1') : key;
}

// Arguments that JSON.stringify carries exactly as they are: no long text, no number it
// would turn into null, nothing nested that might hold one.
function plainArgs(args) {
  for (const value of args) {
    const type = typeof value;
    if (type === 'string' ? value.length >= FRAME_MINIMUM
                          : type === 'number' ? !Number.isFinite(value)
                                              : type === 'object' && value !== null) {
      return false;
    }
  }
  return true;
}

// The message's JSON line, with its long texts and non-finite numbers taken out.
function encode(message) {
  if (plainArgs(message.args)) return { line: wellFormed(JSON.stringify(message)), frames: [] };
  const frames = [];
  const numbers = [];
  const pointers = new Map();  // each container on the way, by where it lies
  const json = JSON.stringify(message, function place(key, original) {
    const base = pointers.get(this);
    const pointer = base === undefined ? '' : `${base}/${pointerToken(key)}`;
    const value = original instanceof String || original instanceof Number
      ? original.valueOf() : original;
    if (typeof value === 'string' && value.length >= FRAME_MINIMUM) {
      frames.push([pointer, value]);
      return null;
    }
    if (typeof value === 'number' && !Number.isFinite(value)) {
      numbers.push([pointer, String(value)]);
      return null;
    }
    if (typeof value === 'object' && value !== null) pointers.set(value, pointer);
    return value;
  });
  const sides = [];
  if (frames.length > 0) {
    const sizes = frames.map(([pointer, text]) => [pointer, byteLength(text)]);
    sides.push(`"frames":${JSON.stringify(sizes)}`);
  }
  if (numbers.length > 0) sides.push(`"numbers":${JSON.stringify(numbers)}`);
  const line = sides.length > 0 ? `${json.slice(0, -1)},${sides.join(',')}}` : json;
  return { line: wellFormed(line), frames: frames.map(([, text]) => text) };
}

function send(message) {
  const { line, frames } = encode(message);
  const header = Buffer.from(`${line}\n`, 'utf8');
  writeAll(header, header.length);
  for (const text of frames) writeFrame(text);
}

// Puts `value` where `pointer` (RFC 6901) names in `root`.
function placeAt(root, pointer, value) {
  const keys = pointer.split('/').slice(1).map((key) => key.replace(/~1/g, '/').replace(/~0/g, '~'));
  const last = keys.pop();
  let holder = root;
  for (const key of keys) holder = holder[key];
  holder[last] = value;
}

// ---- events

class EventSubscription {
  constructor(emitter, eventType, listener, context) {
    this.emitter = emitter;
    this.eventType = eventType;
    this.listener = listener;
    this.context = context;
  }

  remove() {
    if (!this.emitter) return;
    this.emitter._remove(this);
    this.emitter = null;
  }
}

class EventEmitter {
  constructor() {
    this._listeners = new Map();
  }

  addListener(eventType, listener, context) {
    if (typeof listener !== 'function') {
      throw new TypeError('EventEmitter.addListener(...): 2nd argument must be a function.');
    }
    const subscription = new EventSubscription(this, eventType, listener, context);
    if (!this._listeners.has(eventType)) this._listeners.set(eventType, new Set());
    this._listeners.get(eventType).add(subscription);
    return subscription;
  }

  emit(eventType, ...args) {
    const subscriptions = this._listeners.get(eventType);
    if (!subscriptions) return;
    for (const subscription of [...subscriptions]) {
      if (!subscriptions.has(subscription)) continue;  // removed by an earlier listener
      try {
        subscription.listener.apply(subscription.context, args);
      } catch (error) {
        report(`a listener of "${eventType}" failed: ${describe(error)}`);
      }
    }
  }

  removeAllListeners(eventType) {
    if (eventType === undefined) {
      this._listeners.clear();
    } else {
      this._listeners.delete(eventType);
    }
  }

  listenerCount(eventType) {
    const subscriptions = this._listeners.get(eventType);
    return subscriptions ? subscriptions.size : 0;
  }

  _remove(subscription) {
    const subscriptions = this._listeners.get(subscription.eventType);
    if (!subscriptions) return;
    subscriptions.delete(subscription);
    if (subscriptions.size === 0) this._listeners.delete(subscription.eventType);
  }
}

// Events from native code arrive on "RCTDeviceEventEmitter".
const DeviceEventEmitter = new EventEmitter();

// Listens on DeviceEventEmitter and tells a native module how many listeners it has, as React
// Native does: "addListener" with the event name on each subscribe, "removeListeners" with the
// number removed on each removal.
class NativeEventEmitter {
  constructor(nativeModule) {
    this._nativeModule = nativeModule != null && typeof nativeModule.addListener === 'function' &&
        typeof nativeModule.removeListeners === 'function' ? nativeModule : null;
  }

  addListener(eventType, listener, context) {
    if (this._nativeModule) this._nativeModule.addListener(eventType);
    const subscription = DeviceEventEmitter.addListener(eventType, listener, context);
    const nativeModule = this._nativeModule;
    let removed = false;
    return {
      eventType,
      listener,
      context,
      remove() {
        if (removed) return;
        removed = true;
        subscription.remove();
        if (nativeModule) nativeModule.removeListeners(1);
      },
    };
  }

  emit(eventType, ...args) {
    DeviceEventEmitter.emit(eventType, ...args);
  }

  removeAllListeners(eventType) {
    const count = DeviceEventEmitter.listenerCount(eventType);
    if (this._nativeModule && count > 0) this._nativeModule.removeListeners(count);
    DeviceEventEmitter.removeAllListeners(eventType);
  }

  listenerCount(eventType) {
    return DeviceEventEmitter.listenerCount(eventType);
  }
}

// ---- native modules

const NativeModules = {};
const pending = new Map();
let nextCallId = 1;

// As React Native makes it: an Error with the error object's message, and its other
// properties ("code", "userInfo", "nativeStackWindows") assigned onto it.
function errorFrom(errorData) {
  if (errorData === null || typeof errorData !== 'object') return new Error(String(errorData));
  const { message, ...rest } = errorData;
  return Object.assign(new Error(message), rest);
}

function callNative(moduleName, methodName, kind, args) {
  if (kind === 'void') {
    send({ type: 'call', module: moduleName, method: methodName, args });
    return undefined;
  }
  if (kind === 'promise') {
    return new Promise((resolve, reject) => {
      const id = nextCallId++;
      pending.set(id, { resolve: (values) => resolve(values[0]),
                        reject: (values) => reject(errorFrom(values[0])) });
      try {
        send({ type: 'call', module: moduleName, method: methodName, args, id });
      } catch (error) {
        pending.delete(id);
        throw error;
      }
    });
  }
  // Callbacks come last: (...args, onSuccess) or (...args, onFail, onSuccess).
  const callbacks = kind === 'twoCallbacks' ? 2 : 1;
  const values = args.slice(0, Math.max(0, args.length - callbacks));
  const onSuccess = args[args.length - 1];
  const onFail = callbacks === 2 ? args[args.length - 2] : undefined;
  const id = nextCallId++;
  pending.set(id, {
    resolve: (results) => typeof onSuccess === 'function' && onSuccess(...results),
    reject: (results) => typeof onFail === 'function' && onFail(...results),
  });
  send({ type: 'call', module: moduleName, method: methodName, args: values, id });
  return undefined;
}

function defineModules(modules) {
  for (const [moduleName, methods] of Object.entries(modules || {})) {
    const proxy = {};
    for (const [methodName, kind] of Object.entries(methods)) {
      proxy[methodName] = (...args) => callNative(moduleName, methodName, kind, args);
    }
    NativeModules[moduleName] = proxy;
  }
}

function settle(message, how) {
  const entry = pending.get(message.id);
  if (!entry) return;
  pending.delete(message.id);
  entry[how](Array.isArray(message.args) ? message.args : []);
}

// ---- root components

const runnables = new Map();

// Headless: a component is run, nothing is drawn. A function component is called with its
// props; a class component is constructed, rendered once and told it was mounted.
function runHeadless(Component, props) {
  if (typeof Component !== 'function') return;
  const isClass = (Component.prototype && Component.prototype.isReactComponent) ||
      /^class[\s{]/.test(Function.prototype.toString.call(Component));
  if (!isClass) {
    Component(props);
    return;
  }
  const instance = new Component(props);
  if (typeof instance.render === 'function') instance.render();
  if (typeof instance.componentDidMount === 'function') instance.componentDidMount();
}

const AppRegistry = {
  registerComponent(appKey, componentProvider) {
    runnables.set(appKey, (appParameters) =>
      runHeadless(componentProvider(), (appParameters && appParameters.initialProps) || {}));
    return appKey;
  },
  registerRunnable(appKey, run) {
    runnables.set(appKey, run);
    return appKey;
  },
  getAppKeys() {
    return [...runnables.keys()];
  },
  runApplication(appKey, appParameters) {
    const run = runnables.get(appKey);
    if (!run) {
      report(`no root component "${appKey}" is registered (AppRegistry.registerComponent)`);
      return;
    }
    run(appParameters);
  },
  unmountApplicationComponentAtRootTag() {},
};

const Platform = {
  OS: 'windows',
  select: (choices) => ('windows' in choices ? choices.windows : choices.default),
};

const ReactNative = { AppRegistry, DeviceEventEmitter, NativeEventEmitter, NativeModules, Platform };

const load = Module._load;
Module._load = function (request, ...rest) {
  return request === 'react-native' ? ReactNative : load.call(this, request, ...rest);
};

globalThis.__DEV__ = false;

// ---- the host's messages

function runBundle() {
  const bundle = new Module(bundlePath, null);
  bundle.filename = bundlePath;
  bundle.paths = Module._nodeModulePaths(path.dirname(bundlePath));
  try {
    bundle._compile(fs.readFileSync(bundlePath, 'utf8'), bundlePath);
  } catch (error) {
    report(`the JavaScript bundle ${bundlePath} failed while loading:\n${describe(error)}`);
    process.exit(1);
  }
}

function handle(message) {
  switch (message.type) {
    case 'init':
      if (typeof message.host === 'string') hostName = message.host;
      defineModules(message.modules);
      runBundle();
      break;
    case 'run':
      try {
        AppRegistry.runApplication(message.component,
                                   { rootTag: message.rootTag, initialProps: {} });
      } catch (error) {
        report(`the root component "${message.component}" failed: ${describe(error)}`);
      }
      break;
    case 'event':
      if (message.emitter === 'RCTDeviceEventEmitter') {
        DeviceEventEmitter.emit(message.name, message.value);
      } else {
        report(`ignored an event for the unknown emitter "${message.emitter}"`);
      }
      break;
    case 'resolve':
      settle(message, 'resolve');
      break;
    case 'reject':
      settle(message, 'reject');
      break;
    default:
      report(`ignored a message of unknown type "${message.type}" from the host`);
  }
}

// A message that arrived whole, with the bytes of its frames; what goes wrong in it (a text
// too long for a string, too) is reported, and the next one is read.
function take(message, frames, bytes) {
  try {
    frames.forEach(([pointer], i) => placeAt(message, pointer, bytes[i].toString('utf8')));
    if (message.numbers) {
      for (const [pointer, text] of message.numbers) placeAt(message, pointer, Number(text));
    }
    handle(message);
  } catch (error) {
    report(`a message from the host failed: ${describe(error)}`);
  }
}

process.on('unhandledRejection', (reason) => {
  report(`possible unhandled promise rejection: ${describe(reason)}`);
});

// The host's messages: a line of JSON, then the frames it announces.
const input = new net.Socket({ fd: FROM_HOST, readable: true, writable: false });
let partial = [];  // the header line so far
let incoming = null;  // a message whose frames are arriving

function startMessage(line) {
  let message = null;
  try {
    message = JSON.parse(line);
  } catch (error) {
    // reported below
  }
  if (message === null || typeof message !== 'object') {
    report(`ignored a malformed message from the host: ${line.slice(0, 200)}`);
    return;
  }
  const frames = Array.isArray(message.frames) ? message.frames : [];
  if (frames.length === 0) return take(message, frames, []);
  incoming = { message, frames, bytes: [], parts: [], filled: 0 };
}

// Takes frame bytes from `chunk` at `at`; returns where the frames end in it.
function fillFrames(chunk, at) {
  while (incoming) {
    const size = incoming.frames[incoming.bytes.length][1];
    const count = Math.min(size - incoming.filled, chunk.length - at);
    if (count > 0) incoming.parts.push(chunk.subarray(at, at + count));
    incoming.filled += count;
    at += count;
    if (incoming.filled < size) return at;
    const { parts } = incoming;
    incoming.bytes.push(parts.length === 1 ? parts[0] : Buffer.concat(parts));
    incoming.parts = [];
    incoming.filled = 0;
    if (incoming.bytes.length === incoming.frames.length) {
      const { message, frames, bytes } = incoming;
      incoming = null;
      take(message, frames, bytes);
    }
  }
  return at;
}

input.on('data', (chunk) => {
  let at = 0;
  while (at < chunk.length) {
    if (incoming) {
      at = fillFrames(chunk, at);
      continue;
    }
    const end = chunk.indexOf(10, at);
    if (end < 0) {
      partial.push(chunk.subarray(at));
      return;
    }
    partial.push(chunk.subarray(at, end));
    const line = (partial.length === 1 ? partial[0] : Buffer.concat(partial)).toString('utf8');
    partial = [];
    at = end + 1;
    startMessage(line);
  }
});
// The host closed its side: it has ended or ends this instance.
input.on('end', () => process.exit(0));
input.on('error', () => process.exit(0));

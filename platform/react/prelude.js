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

function send(message) {
  const buffer = Buffer.from(`${wellFormed(JSON.stringify(message))}\n`, 'utf8');
  let offset = 0;
  while (offset < buffer.length) {
    try {
      offset += fs.writeSync(TO_HOST, buffer, offset);
    } catch (error) {
      if (error.code === 'EAGAIN') continue;
      if (error.code === 'EPIPE') process.exit(0);  // the host is gone
      throw error;
    }
  }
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

function handle(line) {
  let message;
  try {
    message = JSON.parse(line);
  } catch (error) {
    report(`ignored a malformed message from the host: ${line.slice(0, 200)}`);
    return;
  }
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

process.on('unhandledRejection', (reason) => {
  report(`possible unhandled promise rejection: ${describe(reason)}`);
});

const input = new net.Socket({ fd: FROM_HOST, readable: true, writable: false });
input.setEncoding('utf8');
let partial = [];
input.on('data', (chunk) => {
  let start = 0;
  let end = chunk.indexOf('\n');
  while (end >= 0) {
    partial.push(chunk.slice(start, end));
    const line = partial.join('');
    partial = [];
    handle(line);
    start = end + 1;
    end = chunk.indexOf('\n', start);
  }
  if (start < chunk.length) partial.push(chunk.slice(start));
});
// The host closed its side: it has ended or ends this instance.
input.on('end', () => process.exit(0));
input.on('error', () => process.exit(0));

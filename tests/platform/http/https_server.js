'use strict';
// A real HTTPS server on loopback for the tests. Usage:
//   node https_server.js KEY CERT ANSWER
// It prints "listening PORT", then one JSON line per request once its body has arrived:
//   {"method":..,"url":..,"headers":[name, value, ...],"body":<Base64>,"remotePort":N}
// ANSWER is JSON: {"mode":"respond"|"silent"|"reset"|"cut","status":N,"headers":{..},
// "body":<Base64>,"keepBodies":BOOLEAN}. "silent" never answers, "reset" drops the connection,
// "cut" announces more body than it sends and drops the connection. With "keepBodies" false a
// request's body is read and dropped, and recorded as empty. It ends when its standard input closes.
const https = require('https');
const fs = require('fs');

const [keyFile, certFile, answerJson] = process.argv.slice(2);
const answer = JSON.parse(answerJson);
const body = Buffer.from(answer.body || '', 'base64');

const server = https.createServer(
  { key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) },
  (request, response) => {
    // Taken now: once a client has given up, its socket no longer knows the port.
    const remotePort = request.socket.remotePort;
    const chunks = [];
    request.on('data', (chunk) => answer.keepBodies !== false && chunks.push(chunk));
    request.on('end', () => {
      process.stdout.write(JSON.stringify({
        method: request.method,
        url: request.url,
        headers: request.rawHeaders,
        body: Buffer.concat(chunks).toString('base64'),
        remotePort,
      }) + '\n');
      switch (answer.mode) {
        case 'silent':
          return;
        case 'reset':
          request.socket.destroy();
          return;
        case 'cut':
          response.writeHead(answer.status || 200, { 'Content-Length': String(body.length + 100) });
          response.write(body, () => request.socket.destroy());
          return;
        default:
          response.writeHead(answer.status || 200,
                             { 'Content-Length': String(body.length), ...(answer.headers || {}) });
          response.end(body);
      }
    });
  });
server.listen(0, '127.0.0.1', () => {
  process.stdout.write('listening ' + server.address().port + '\n');
});
process.stdin.on('end', () => process.exit(0));
// A test that has finished may close our output before we end.
process.stdout.on('error', () => process.exit(0));
process.stdin.resume();

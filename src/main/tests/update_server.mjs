// A release host on loopback for the update tests: serves the files of a folder over HTTPS with the
// given certificate, prints "port N" once it listens and then one line per request ("GET /path").
// Paths under these prefixes misbehave on purpose:
//   /stall/FILE     announces FILE's full length, sends 16 bytes and then nothing, keeping the connection
//   /truncate/FILE  announces FILE's full length, sends half of it and closes the connection
//   /slow/FILE      sends FILE in 64-byte pieces, one every 150 ms
//   /redirect/FILE  redirects to /FILE;  /redirect-http/FILE redirects to the same over plain HTTP
//
// usage: node update_server.mjs FOLDER CERTIFICATE.pem KEY.pem [PORT]
import { readFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join, normalize } from 'node:path';

const [folder, certificate, key, port = '0'] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function answer(request, response) {
  console.log(`${request.method} ${request.url}`);
  const [, mode, rest] = /^\/(stall|truncate|slow|redirect|redirect-http)\/(.*)$/.exec(request.url) ?? [];
  const name = normalize(decodeURIComponent(mode ? rest : request.url.slice(1)));
  if (mode === 'redirect') return response.writeHead(302, { location: `/${name}` }).end();
  if (mode === 'redirect-http') {
    return response.writeHead(302, { location: `http://${request.headers.host}/${name}` }).end();
  }
  let body;
  try {
    if (name.startsWith('..')) throw new Error('outside the folder');
    body = await readFile(join(folder, name));
  } catch {
    return response.writeHead(404).end();
  }
  response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length });
  if (mode === 'stall') return response.write(body.subarray(0, 16));
  if (mode === 'truncate') {
    response.write(body.subarray(0, body.length >> 1));
    return setTimeout(() => response.socket?.destroy(), 100);
  }
  if (mode === 'slow') {
    for (let offset = 0; offset < body.length; offset += 64) {
      response.write(body.subarray(offset, offset + 64));
      await sleep(150);
    }
  }
  response.end(mode === 'slow' ? undefined : body);
}

const server = createServer({ cert: readFileSync(certificate), key: readFileSync(key) }, (request, response) => {
  answer(request, response).catch((error) => {
    console.log(`# ${error.message}`);
    response.destroy();
  });
});
server.listen(Number(port), '127.0.0.1', () => console.log(`port ${server.address().port}`));
process.on('SIGTERM', () => process.exit(0));

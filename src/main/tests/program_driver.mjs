// Drives the real program through WebKitWebDriver, in a home folder of its own (a fresh persistent
// store, cache, download folder and a stand-in for the user's browser) that outlives restarts of the
// program and is removed by close().
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The user's browser, as the desktop finds it: a handler of web addresses that writes the address it
// was given to `home`/opened-in-browser, whole: written beside it first and then renamed, so that a
// test that sees the file also sees the address.
function fakeBrowser(home) {
  mkdirSync(join(home, 'data', 'applications'), { recursive: true });
  mkdirSync(join(home, 'config'), { recursive: true });
  writeFileSync(join(home, 'data', 'applications', 'maculon-test-browser.desktop'), `[Desktop Entry]
Type=Application
Name=Test browser
Exec=/bin/sh -c 'printf %s "$1" > "$0.part" && mv "$0.part" "$0"' "${join(home, 'opened-in-browser')}" %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
`);
  writeFileSync(join(home, 'config', 'mimeapps.list'), `[Default Applications]
x-scheme-handler/http=maculon-test-browser.desktop
x-scheme-handler/https=maculon-test-browser.desktop
`);
}

export function startDriver(program) {
  const home = mkdtempSync(join(tmpdir(), 'maculon-driven-'));
  fakeBrowser(home);
  const environment = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
  const port = 40000 + Math.floor(Math.random() * 10000);
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: environment, stdio: 'ignore' });

  async function request(method, path, body) {
    const response = await fetch(`http://127.0.0.1:${port}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  return {
    home,
    pid: driver.pid,
    request,
    /** Starts the program with `args` (retrying while the driver comes up) and returns its session id. */
    async startProgram(args = []) {
      for (let attempt = 0; ; attempt++) {
        try {
          const session = await request('POST', '/session', {
            capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...args] } } },
          });
          return session.sessionId;
        } catch (error) {
          if (attempt === 20) throw error;
          await sleep(250);
        }
      }
    },
    run: (session, script, args = []) => request('POST', `/session/${session}/execute/sync`, { script, args }),
    runAsync: (session, script, args = []) => request('POST', `/session/${session}/execute/async`, { script, args }),
    /** Polls `script` in the page until it returns a true value; resolves to the time it did. */
    async waitFor(session, script, what, timeoutMs = 30000) {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        if (await this.run(session, script)) return performance.now();
        await sleep(10);
      }
      throw new Error(`timed out waiting until ${what}`);
    },
    /** Ends the driver and removes the home folder; a folder the web view still writes to may stay. */
    async close() {
      driver.kill();
      await sleep(500);
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.log(`# could not remove ${home}: ${error.message}`);
      }
    },
  };
}

// Drives the real program through WebKitWebDriver, in a home folder of its own (a fresh persistent
// store, cache and download folder) that outlives restarts of the program and is removed by close().
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function startDriver(program) {
  const home = mkdtempSync(join(tmpdir(), 'maculon-driven-'));
  const environment = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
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
    /** Starts the program (retrying while the driver comes up) and returns its session id. */
    async startProgram() {
      for (let attempt = 0; ; attempt++) {
        try {
          const session = await request('POST', '/session', {
            capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation'] } } },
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

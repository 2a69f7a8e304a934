// Starts the real program under WebKitWebDriver (inside Xvfb) and checks the running window: the page
// draws the workbench and its engine gets ready under the content security policy, the host answers
// with the policy and the page document, the bridge refuses what is not granted, and the theme
// survives a restart of the program; alerts, the clipboard and downloads work in the real window.
//
// usage: node smoke_test.mjs PATH_TO_MACULON   (needs DISPLAY, e.g. under xvfb-run)
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { sleep, startDriver } from './program_driver.mjs';

const driver = startDriver(process.argv[2]);
const { home, request: webdriver, run, runAsync } = driver;
const waitFor = (session, script, what) => driver.waitFor(session, script, what);
const startProgram = () => driver.startProgram();

const results = [];
async function check(name, test) {
  try {
    await test();
    results.push([name, true]);
    console.log(`ok - ${name}`);
  } catch (error) {
    results.push([name, false]);
    console.log(`not ok - ${name}: ${error.message}`);
  }
}
function expectEqual(actual, expected, what) {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

const workbenchReady = "return document.querySelector('.workspace')?.dataset.engineStatus === 'ready'";

try {
  let session = await startProgram();
  await check('the window draws the workbench and the engine gets ready', async () => {
    await waitFor(session, workbenchReady, 'the engine is ready');
    expectEqual(await webdriver('GET', `/session/${session}/title`), 'Maculon', 'title');
    expectEqual(await run(session, 'return document.documentElement.lang'), 'zh-Hant', 'language');
  });

  await check('the window opens at 1440 × 960 and cannot shrink below 960 × 700', async () => {
    const opened = await webdriver('GET', `/session/${session}/window/rect`);
    expectEqual([opened.width, opened.height], [1440, 960], 'initial size');
    const shrunk = await webdriver('POST', `/session/${session}/window/rect`, { width: 400, height: 300 });
    expectEqual([shrunk.width >= 960, shrunk.height >= 700], [true, true], `size after shrinking (${shrunk.width} × ${shrunk.height})`);
  });

  await check('page documents carry the content security policy; deep links get the page document', async () => {
    const answers = await runAsync(session, `const done = arguments[arguments.length - 1];
      Promise.all(['/index.html', '/results/42', './assets/'].map((path) => fetch(path).then(async (r) =>
        [r.headers.get('content-type'), r.headers.get('content-security-policy'), (await r.text()).slice(0, 15)])))
        .then(done, (error) => done(String(error)));`);
    for (const [type, policy, start] of answers) {
      expectEqual([type, start], ['text/html', '<!doctype html>'], 'page document');
      if (!/^default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-[A-Za-z0-9+/]+=*'; style-src/.test(policy)) {
        throw new Error(`unexpected policy ${policy}`);
      }
    }
  });

  await check('the bridge refuses commands that are not granted', async () => {
    const outcome = await runAsync(session, `const done = arguments[arguments.length - 1];
      window.maculonHost.invoke('plugin:shell|open', { path: '/' }).then((r) => done(['ok', r]), (e) => done(['error', e]));`);
    expectEqual(outcome, ['error', 'plugin:shell|open not allowed for window main'], 'outcome');
  });

  await check('alert shows a modal message', async () => {
    await run(session, "setTimeout(() => alert('Maculon alert check'), 0)");
    await sleep(300);
    expectEqual(await webdriver('GET', `/session/${session}/alert/text`), 'Maculon alert check', 'alert text');
    await webdriver('POST', `/session/${session}/alert/accept`, {});
  });

  await check('the clipboard accepts plain text', async () => {
    await run(session, `const button = document.createElement('button');
      button.id = 'clipboard-check';
      button.textContent = 'copy';
      button.onclick = () => navigator.clipboard.writeText('Maculon clipboard check')
        .then(() => { button.dataset.copied = 'yes'; }, (error) => { button.dataset.copied = String(error); });
      document.body.append(button);`);
    const button = await webdriver('POST', `/session/${session}/element`, { using: 'css selector', value: '#clipboard-check' });
    await webdriver('POST', `/session/${session}/element/${Object.values(button)[0]}/click`, {});
    await waitFor(session, "return document.getElementById('clipboard-check').dataset.copied !== undefined", 'the copy ends');
    expectEqual(await run(session, "return document.getElementById('clipboard-check').dataset.copied"), 'yes', 'copy outcome');
  });

  await check('downloads go to the download folder and never overwrite a file', async () => {
    const csv = '\ufeffid,mean\n1,100\n';
    const download = `const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([${JSON.stringify(csv)}], { type: 'text/csv;charset=utf-8' }));
      link.download = 'maculon-analysis.csv';
      document.body.append(link);
      link.click();
      link.remove();`;
    const folder = join(home, 'Downloads');
    for (const name of ['maculon-analysis.csv', 'maculon-analysis (1).csv']) {
      await run(session, download);
      const deadline = Date.now() + 10000;
      while (!existsSync(join(folder, name)) && Date.now() < deadline) await sleep(100);
      await sleep(200);
      expectEqual(readFileSync(join(folder, name), 'utf8'), csv, name);
    }
  });

  await check('the theme survives a restart of the program', async () => {
    await run(session, "document.querySelector('.theme-button').click()");
    await waitFor(session, "return document.documentElement.dataset.theme === 'dark'", 'the theme is dark');
    await webdriver('DELETE', `/session/${session}`);
    session = await startProgram();
    await waitFor(session, workbenchReady, 'the engine is ready after the restart');
    expectEqual(await run(session, 'return document.documentElement.dataset.theme'), 'dark', 'theme after restart');
  });
  await webdriver('DELETE', `/session/${session}`).catch(() => {});
} catch (error) {
  results.push(['the program starts under WebDriver', false]);
  console.log(`not ok - the program starts under WebDriver: ${error.message}`);
} finally {
  await driver.close();
}

const failed = results.filter(([, passed]) => !passed).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

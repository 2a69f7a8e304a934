// Starts the real program under WebKitWebDriver (inside Xvfb) and checks the running window: the page
// draws the workbench and its engine gets ready under the content security policy, the host answers
// with the policy and the page document, the bridge refuses what is not granted or too deep, Auto Detect
// reads a colour picture's channels in their order, batch mode measures in its worker and shows its
// thumbnail, and the theme survives a restart of the program; alerts, the clipboard and downloads
// work in the real window, whatever name the page suggests, and a download that cannot be saved tells
// the page.
//
// usage: node smoke_test.mjs PATH_TO_MACULON   (needs DISPLAY, e.g. under xvfb-run)
import { existsSync, readFileSync, readdirSync, renameSync, symlinkSync, unlinkSync } from 'node:fs';
import { join } from 'node:path';
import { sleep, startDriver } from './program_driver.mjs';
import { check, driveProgram, expectEqual } from './test_report.mjs';

const driver = startDriver(process.argv[2]);
const { home, request: webdriver, run, runAsync } = driver;
const waitFor = (session, script, what) => driver.waitFor(session, script, what);
const startProgram = () => driver.startProgram();

const workbenchReady = "return document.querySelector('.workspace')?.dataset.engineStatus === 'ready'";

await driveProgram(driver, async () => {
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

  await check('a message nested 150,000 levels deep is refused and the bridge still answers', async () => {
    await run(session, `const deep = '{"cmd":"plugin:updater|check","args":{"a":' + '['.repeat(150000) + ']'.repeat(150000) + '}}';
      window.webkit.messageHandlers.maculon.postMessage('999999\\n' + deep);`);
    await sleep(500);
    const outcome = await runAsync(session, `const done = arguments[arguments.length - 1];
      window.maculonHost.invoke('plugin:shell|open', {}).then((r) => done(['ok', r]), (e) => done(['error', e]));`);
    expectEqual(outcome, ['error', 'plugin:shell|open not allowed for window main'], 'outcome after the deep message');
  });

  const saveDownload = (name) => run(session, `window.maculonDownloadFailures ??= [];
    if (!window.maculonListens) {
      window.maculonListens = true;
      window.addEventListener('maculon:download-failed', (event) => window.maculonDownloadFailures.push(event.detail));
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(['x'], { type: 'text/csv;charset=utf-8' }));
    link.download = ${JSON.stringify(name)};
    document.body.append(link);
    link.click();
    link.remove();`);
  const waitForFile = async (folder, test, what) => {
    const deadline = Date.now() + 10000;
    while (Date.now() < deadline) {
      const found = existsSync(folder) && readdirSync(folder).find(test);
      if (found) return found;
      await sleep(100);
    }
    throw new Error(`no file ${what} in ${folder}: ${existsSync(folder) ? readdirSync(folder).join(', ') : 'no folder'}`);
  };

  await check('names too long for the file system are cut keeping the extension; control characters go', async () => {
    const folder = join(home, 'Downloads');
    const long = '報'.repeat(120) + '.csv';  // 364 bytes
    await saveDownload(long);
    const saved = await waitForFile(folder, (name) => name.startsWith('報報') && name.endsWith('.csv'), 'for the long name');
    expectEqual([Buffer.byteLength(saved) <= 255, Buffer.byteLength(saved) >= 250], [true, true], `length of ${saved}`);
    // The web view drops a name with a line break; what the link holds is saved all the same, and the
    // window keeps the page.
    await saveDownload('line\r\nbreak.csv');
    await waitForFile(folder, (name) => name === 'download', 'for the name with a line break');
    expectEqual(await run(session, 'return [document.title, location.href]'), ['Maculon', 'maculon://localhost/index.html'], 'the page');
  });

  await check('a download that cannot be saved tells the page', async () => {
    const folder = join(home, 'Downloads');
    renameSync(folder, `${folder}.kept`);
    symlinkSync('Downloads', folder);  // a link to itself: the folder cannot be examined
    try {
      await saveDownload('maculon-analysis.csv');
      await waitFor(session, 'return window.maculonDownloadFailures.length > 0', 'the page hears of the failure');
      const [failure] = await run(session, 'return window.maculonDownloadFailures');
      expectEqual(failure.fileName, 'maculon-analysis.csv', 'the failed name');
      if (typeof failure.reason !== 'string' || failure.reason === '') throw new Error(`no reason in ${JSON.stringify(failure)}`);
      expectEqual(await run(session, 'return document.title'), 'Maculon', 'the window still runs');
    } finally {
      unlinkSync(folder);
      renameSync(`${folder}.kept`, folder);
    }
  });

  await check('the window shows its own origin only; web links the user clicks open in the browser', async () => {
    const opened = join(home, 'opened-in-browser');
    const page = 'return [location.href, typeof window.maculonHost]';
    const own = ['maculon://localhost/index.html', 'object'];
    for (const elsewhere of ['https://example.invalid/', 'file:///etc/hostname', 'data:text/html,<p>x</p>', 'about:blank']) {
      await run(session, `location.href = ${JSON.stringify(elsewhere)}`);
      await sleep(400);
      expectEqual(await run(session, page), own, `after a navigation to ${elsewhere}`);
    }
    await run(session, `window.open('https://example.invalid/'); window.open('maculon://localhost/index.html');
      const link = document.createElement('a');
      link.id = 'web-link';
      link.href = 'https://example.invalid/manual';
      link.target = '_blank';
      link.textContent = 'manual';
      document.body.prepend(link);
      link.click();`);
    await sleep(400);
    expectEqual((await webdriver('GET', `/session/${session}/window/handles`)).length, 1, 'windows');
    expectEqual([existsSync(opened), await run(session, page)], [false, own], 'after links the user did not click');
    const link = await webdriver('POST', `/session/${session}/element`, { using: 'css selector', value: '#web-link' });
    await webdriver('POST', `/session/${session}/element/${Object.values(link)[0]}/click`, {});
    // The desktop starts the browser handler on its own time, which a busy machine stretches.
    const deadline = Date.now() + 30000;
    while (!existsSync(opened) && Date.now() < deadline) await sleep(100);
    expectEqual([existsSync(opened) && readFileSync(opened, 'utf8'), await run(session, page)],
      ['https://example.invalid/manual', own], 'after the user clicked the link');
    await run(session, "document.getElementById('web-link').remove()");
  });

  await check('Auto Detect finds dots that only their colours set apart, by the weighted grey of each channel', async () => {
    // Yellow dots on blue: 198 against 104 in grey, but one level as a picture with red and blue swapped reads.
    const dropFailure = await runAsync(session, `const done = arguments[arguments.length - 1];
      const surface = document.createElement('canvas');
      surface.width = 600; surface.height = 400;
      const context = surface.getContext('2d');
      context.fillStyle = 'rgb(0, 128, 255)'; context.fillRect(0, 0, 600, 400);
      context.fillStyle = 'rgb(255, 208, 0)';
      for (let at = 0; at < 12; at++) {
        context.beginPath(); context.arc(120 + 110 * (at % 4), 90 + 110 * Math.floor(at / 4), 18, 0, 2 * Math.PI); context.fill();
      }
      surface.toBlob((blob) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([blob], 'colour.png', { type: 'image/png' }));
        document.querySelector('.drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        done(null);
      }, 'image/png');`);
    expectEqual(dropFailure, null, 'the colour blot dropped on the drop zone');
    await waitFor(session, "return document.querySelector('.image-canvas__overlay') !== null", 'the image is shown');
    await run(session, "[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent.includes('🔍')).click()");
    await waitFor(session, "return document.querySelectorAll('.results-table tbody tr').length === 12", 'twelve ROIs are placed');
  });

  await check('batch mode measures an image in a worker from the page\'s own origin and shows it and its thumbnail', async () => {
    const template = [{ name: 'one', rois: [{ id: 1, cx: 40, cy: 30, radius: 10, type: 'sample' }], defaultRadius: 10, createdAt: 1 }];
    await run(session, `localStorage.setItem('fernhollow_roi_templates', ${JSON.stringify(JSON.stringify(template))})`);
    // The driver's own reload returns once the new document has loaded; one started by a script
    // leaves the old document answering until it is replaced, or ends the script with it.
    await webdriver('POST', `/session/${session}/refresh`, {});
    await waitFor(session, workbenchReady, 'the engine is ready after the reload');
    const pressButton = (symbol) => `[...document.querySelectorAll('button')].find((b) => b.textContent.includes('${symbol}')).click()`;
    const drop = (target) => `const transfer = new DataTransfer(); transfer.items.add(window.smokeBlot);
      document.querySelector('${target}').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));`;
    const dropFailure = await runAsync(session, `const done = arguments[arguments.length - 1];
      const surface = document.createElement('canvas');
      surface.width = 80; surface.height = 60;
      const context = surface.getContext('2d');
      context.fillStyle = '#e0ddd5'; context.fillRect(0, 0, 80, 60);
      context.fillStyle = '#303030'; context.beginPath(); context.arc(40, 30, 8, 0, 2 * Math.PI); context.fill();
      surface.toBlob((blob) => {
        try { window.smokeBlot = new File([blob], 'blot.png', { type: 'image/png' }); ${drop('.drop-zone')} done(null); }
        catch (error) { done(String(error)); }
      }, 'image/png');`);
    expectEqual(dropFailure, null, 'the blot dropped on the drop zone');
    await waitFor(session, "return document.querySelector('.image-canvas__overlay') !== null", 'the image is shown');
    await run(session, pressButton('💾'));
    await run(session, "document.querySelector('.template-list__load').click()");
    await run(session, pressButton('📦'));
    await run(session, drop('.batch-intake'));
    await waitFor(session, "return document.querySelector('.batch-tile__state')?.dataset.status === 'done'", 'the image is measured');
    await waitFor(session, "const thumbnail = document.querySelector('.batch-tile__picture img'); return thumbnail?.complete === true && thumbnail.naturalWidth > 0", 'the strip shows its thumbnail');
    await waitFor(session, "return document.querySelector('.batch-viewer__canvas:not([hidden])') !== null", 'the viewer shows the image');
    await run(session, "localStorage.removeItem('fernhollow_roi_templates')");
  });

  await check('the theme survives a restart of the program', async () => {
    await run(session, "document.querySelector('.theme-button').click()");
    await waitFor(session, "return document.documentElement.dataset.theme === 'dark'", 'the theme is dark');
    await webdriver('DELETE', `/session/${session}`);
    session = await startProgram();
    await waitFor(session, workbenchReady, 'the engine is ready after the restart');
    expectEqual(await run(session, 'return document.documentElement.dataset.theme'), 'dark', 'theme after restart');
  });
  return session;
});

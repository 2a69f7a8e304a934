// The real program killed in the middle of an analysis and started again: it offers to restore the
// analysis from the copy it keeps in its data folder (naming the image), still in Traditional Chinese,
// and restoring brings the same results back. Started with an analysis file on its command line, it
// opens that file.
//
// usage: node restore_after_kill_test.mjs PATH_TO_MACULON   (needs DISPLAY, e.g. under xvfb-run)
import { copyFileSync, existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { sleep, startDriver } from './program_driver.mjs';
import { check, driveProgram, expectEqual } from './test_report.mjs';

const driver = startDriver(process.argv[2]);
const { home, request: webdriver, run } = driver;
const waitFor = (session, script, what) => driver.waitFor(session, script, what);
const restoreCopy = join(home, 'data', 'com.fernhollow.maculon', 'restore.maculon');

const engineReady = "return document.querySelector('.workspace')?.dataset.engineStatus === 'ready'";
const tableText = "return document.querySelector('.results-table')?.innerText ?? null";

// A blot of four dark dots drawn in the page and dropped on the drop zone as blot.png.
const dropBlot = `
  const surface = new OffscreenCanvas(400, 300);
  const context = surface.getContext('2d');
  context.fillStyle = 'rgb(225, 225, 225)';
  context.fillRect(0, 0, 400, 300);
  context.fillStyle = 'rgb(60, 60, 60)';
  for (const [x, y] of [[100, 100], [300, 100], [100, 200], [300, 200]]) {
    context.beginPath();
    context.arc(x, y, 22, 0, 2 * Math.PI);
    context.fill();
  }
  surface.convertToBlob({ type: 'image/png' }).then((blob) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([blob], 'blot.png', { type: 'image/png' }));
    const zone = document.querySelector('.drop-zone');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      zone.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  });`;
const pressButton = (text) => `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})?.click()`;

// The program the driver started: the driver's child process running it.
function programPids() {
  return readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === driver.pid;
    } catch {
      return false;
    }
  });
}

// Waits until the restore copy has not changed for a while, so that the last write has landed.
async function restoreCopySettled() {
  let last = '';
  for (let stable = 0, tries = 0; stable < 6; tries++) {
    if (tries > 200) throw new Error('the restore copy was never written');
    await sleep(100);
    const now = existsSync(restoreCopy) ? `${statSync(restoreCopy).mtimeMs}/${statSync(restoreCopy).size}` : '';
    stable = now !== '' && now === last ? stable + 1 : 0;
    last = now;
  }
}

await driveProgram(driver, async () => {
  let session = await driver.startProgram();
  let analysed;
  await check('an analysis in progress is kept in the data folder', async () => {
    await waitFor(session, engineReady, 'the engine is ready');
    await run(session, dropBlot);
    await waitFor(session, "return document.querySelector('.image-canvas__overlay') !== null", 'the image is shown');
    await run(session, pressButton('🔍 自動偵測'));
    await waitFor(session, "return document.querySelectorAll('.results-table tbody tr').length === 4", 'four ROIs are measured');
    analysed = await run(session, tableText);
    await restoreCopySettled();
  });

  await check('killed and started again, the program offers to restore the analysis, in Traditional Chinese', async () => {
    const pids = programPids();
    if (pids.length === 0) throw new Error('the program is not running');
    for (const pid of pids) process.kill(Number(pid), 'SIGKILL');
    await webdriver('DELETE', `/session/${session}`).catch(() => {});
    session = await driver.startProgram();
    await waitFor(session, engineReady, 'the engine is ready after the restart');
    await waitFor(session, "return document.querySelector('.restore-banner') !== null", 'the restore offer is shown');
    expectEqual(await run(session, "return document.querySelector('.restore-banner__image').textContent"), 'blot.png', 'image named');
    expectEqual(await run(session, "return document.querySelector('.language-button').textContent"), 'English', 'language button');
    await run(session, pressButton('還原'));
    await waitFor(session, "return document.querySelectorAll('.results-table tbody tr').length === 4", 'the ROIs are back');
    expectEqual(await run(session, tableText), analysed, 'results table');
    expectEqual(await run(session, "return document.querySelector('.restore-banner')"), null, 'offer after restoring');
  });

  await check('started with an analysis file, the program opens it', async () => {
    const file = join(home, 'given analysis.maculon');
    copyFileSync(restoreCopy, file);
    await webdriver('DELETE', `/session/${session}`);
    session = await driver.startProgram([file]);
    await waitFor(session, "return document.querySelectorAll('.results-table tbody tr').length === 4", 'the file is opened');
    expectEqual(await run(session, tableText), analysed, 'results table');
  });
  return session;
});

// Installs a newer release into a copy of the program under WebKitWebDriver (inside Xvfb), from a
// release host on loopback: a release signed with another key, or with the release key for another
// version than the feed offers, is refused and leaves the program as it was; a release signed with the
// release key for the offered version replaces the program, which restarts as the new version.
//
// usage: node update_install_test.mjs PROGRAM NEXT_PROGRAM FIXTURES PORT MINISIGN
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep, startDriver } from './program_driver.mjs';

const [program, nextProgram, fixtures, port, minisign] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'maculon-update-'));
const site = join(work, 'site');
const installed = join(work, 'installed', 'maculon');
execFileSync('mkdir', ['-p', site, join(work, 'installed')]);
copyFileSync(program, installed);
chmodSync(installed, 0o755);
const original = readFileSync(installed);
copyFileSync(nextProgram, join(site, 'maculon'));

// Signs the package as the release `version`, as the README's release signing command does.
function signature(key, version = '0.3.0') {
  execFileSync(minisign, ['-S', '-s', join(fixtures, `${key}.key`), '-m', join(site, 'maculon'), '-x', join(site, `${key}.minisig`),
    '-t', `version:${version}`], { stdio: 'ignore' });
  return readFileSync(join(site, `${key}.minisig`)).toString('base64');
}
function publish(signatureText) {
  writeFileSync(join(site, 'latest.json'), JSON.stringify({
    version: '0.3.0',
    notes: 'The next release',
    pub_date: '2025-06-01T08:00:00Z',
    platforms: { 'linux-x86_64': { url: `https://localhost:${port}/maculon`, signature: signatureText } },
  }));
}

const requests = [];
const host = spawn(process.execPath, [join(import.meta.dirname, 'update_server.mjs'), site,
  join(fixtures, 'server.pem'), join(fixtures, 'server.key'), port], { stdio: ['ignore', 'pipe', 'inherit'] });
host.stdout.on('data', (data) => requests.push(...data.toString().split('\n').filter(Boolean)));

const driver = startDriver(installed);
const { run } = driver;
const statusIs = (value) => `return document.querySelector('.app-root')?.dataset.updateCheck === '${value}'`;
const results = [];
function check(name, passed, detail = '') {
  results.push(passed);
  console.log(`${passed ? 'ok' : 'not ok'} - ${name}${passed ? '' : `: ${detail}`}`);
}
const withTimeout = (promise, ms) => Promise.race([promise, sleep(ms).then(() => { throw new Error('timed out'); })]);
// The processes running the installed program, which this test started through the driver.
function installedProcesses() {
  return readdirSync('/proc').filter((pid) => /^\d+$/.test(pid)).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`).startsWith(installed);
    } catch {
      return false;
    }
  });
}

try {
  await withTimeout(new Promise((resolve) => host.stdout.once('data', resolve)), 10000);

  let session;
  const refusals = [
    ['a release signed with another key', signature('other')],
    ['a release signed with the release key as an older version', signature('release', '0.1.0')],
  ];
  for (const [what, refused] of refusals) {
    publish(refused);
    session = await driver.startProgram();
    await driver.waitFor(session, statusIs('available'), 'an update is offered');
    await run(session, "document.querySelector('.update-banner button').click()");
    await driver.waitFor(session, statusIs('error'), 'the install fails');
    const button = await run(session, "const b = document.querySelector('.update-banner button'); return [b.disabled, b.textContent]");
    check(`${what} is refused, the program is unchanged and the banner offers it again`,
      JSON.stringify(button) === JSON.stringify([false, '安裝並重啟']) && original.equals(readFileSync(installed)) &&
        readdirSync(join(work, 'installed')).length === 1,
      `${JSON.stringify(button)}, ${readdirSync(join(work, 'installed'))}`);
    await driver.request('DELETE', `/session/${session}`);
  }

  publish(signature('release'));
  session = await driver.startProgram();
  await driver.waitFor(session, statusIs('available'), 'an update is offered');
  const pids = installedProcesses();
  const checksBefore = requests.filter((line) => line === 'GET /latest.json').length;
  await run(session, "document.querySelector('.update-banner button').click()");
  const deadline = Date.now() + 30000;
  while (requests.filter((line) => line === 'GET /latest.json').length === checksBefore && Date.now() < deadline) {
    await sleep(100);
  }
  const restarted = installedProcesses();
  check('the release replaces the program, which restarts in the same process and checks again',
    readFileSync(installed).equals(readFileSync(join(site, 'maculon'))) &&
      requests.filter((line) => line === 'GET /latest.json').length === checksBefore + 1 &&
      restarted.some((pid) => pids.includes(pid) && !readlinkSync(`/proc/${pid}/exe`).endsWith('(deleted)')),
    `requests ${JSON.stringify(requests)}, processes before ${pids}, after ${restarted}`);
  for (const pid of restarted) process.kill(Number(pid), 'SIGTERM');
  await withTimeout(driver.request('DELETE', `/session/${session}`), 5000).catch(() => {});

  const answer = await driver.request('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: installed, args: ['--automation'] } } },
  });
  session = answer.sessionId;
  await driver.waitFor(session, statusIs('none'), 'the installed release finds nothing newer');
  // The driver leaves out a zero patch number ("0.3").
  const reported = `${answer.capabilities.browserVersion}.0.0`.split('.').slice(0, 3).join('.');
  check('the installed program reports the new version and finds no newer release', reported === '0.3.0',
    answer.capabilities.browserVersion);
  await driver.request('DELETE', `/session/${session}`).catch(() => {});
} catch (error) {
  check('the update install runs', false, error.message);
} finally {
  for (const pid of installedProcesses()) process.kill(Number(pid), 'SIGTERM');
  host.kill();
  await driver.close();
  rmSync(work, { recursive: true, force: true });
}

const failed = results.filter((passed) => !passed).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

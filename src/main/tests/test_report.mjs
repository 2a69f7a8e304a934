// The report of a test script that drives the real program: one "ok" or "not ok" line per check and
// a summary, the exit status telling whether every check passed.
const results = [];

/** Runs `test` and reports it under `name`; a throw fails it with its message. */
export async function check(name, test) {
  try {
    await test();
    results.push([name, true]);
    console.log(`ok - ${name}`);
  } catch (error) {
    fail(name, error);
  }
}

export function fail(name, error) {
  results.push([name, false]);
  console.log(`not ok - ${name}: ${error.message}`);
}

export function expectEqual(actual, expected, what) {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

/** Prints the summary and ends the script with status 0 when every check passed, else 1. */
export function finish() {
  const failed = results.filter(([, passed]) => !passed).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

/**
 * Runs `checks` on the program under `driver` (a start that fails counts as a failed check), ends
 * the session `checks` resolves to and the driver, and finishes the report.
 */
export async function driveProgram(driver, checks) {
  try {
    const session = await checks();
    await driver.request('DELETE', `/session/${session}`).catch(() => {});
  } catch (error) {
    fail('the program starts under WebDriver', error);
  } finally {
    await driver.close();
  }
  finish();
}

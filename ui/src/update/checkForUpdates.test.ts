import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Every command call is recorded; `answer` decides each one's result.
type Answer = (command: string, args: Record<string, unknown>) => unknown;
const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
let answer: Answer = () => null;

vi.mock('../native/core', () => ({
  invoke: async (command: string, args: Record<string, unknown> = {}) => {
    calls.push({ command, args });
    return answer(command, args);
  },
}));

const UPDATE = { rid: 7, version: '0.11.20', currentVersion: '0.11.19', date: null, body: 'notes' };
const QUESTION =
  'Orvanta 0.11.20 is available (you have 0.11.19).\n\nUpdate now? The app will download it and restart.';

// A fresh page load: the module (and its once-per-load flag) starts over.
async function load() {
  vi.resetModules();
  return (await import('./checkForUpdates')).checkForUpdates;
}

const logLines = () => calls.filter((c) => c.command === 'updater_log').map((c) => c.args.line);
const commands = () => calls.filter((c) => c.command !== 'updater_log').map((c) => c.command);

// Answers the plugin commands; `fail` names a command that rejects with a text.
function server({ update = UPDATE as typeof UPDATE | null, confirm = true, fail = '', logFails = false } = {}) {
  return (command: string) => {
    if (command === fail) throw `${command} refused`;
    switch (command) {
      case 'updater_log':
        if (logFails) throw 'disk full';
        return null;
      case 'plugin:updater|check':
        return update;
      case 'plugin:dialog|ask':
        return confirm;
      default:
        return null;
    }
  };
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  calls.length = 0;
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('checkForUpdates', () => {
  it('logs exactly two lines when the running version is up to date', async () => {
    answer = server({ update: null });
    await (await load())();
    expect(logLines()).toEqual(['check: starting', 'check: already up to date']);
    expect(commands()).toEqual(['plugin:updater|check']);
    expect(calls.find((c) => c.command === 'plugin:updater|check')!.args).toEqual({});
    expect(warn).not.toHaveBeenCalled();
  });

  it('asks with the fixed texts and stops on "Later"', async () => {
    answer = server({ confirm: false });
    await (await load())();
    expect(logLines()).toEqual(['check: starting', 'check: 0.11.20 available (current 0.11.19)', 'ask: user chose later']);
    expect(commands()).toEqual(['plugin:updater|check', 'plugin:dialog|ask']);
    expect(calls.find((c) => c.command === 'plugin:dialog|ask')!.args).toEqual({
      message: QUESTION,
      title: 'Update available',
      kind: 'info',
      okLabel: 'Update & restart',
      cancelLabel: 'Later',
    });
  });

  it('downloads, installs and restarts when the user confirms', async () => {
    answer = server();
    await (await load())();
    expect(logLines()).toEqual([
      'check: starting',
      'check: 0.11.20 available (current 0.11.19)',
      'ask: user chose update',
      'downloadAndInstall: starting',
      'downloadAndInstall: complete — relaunching',
    ]);
    expect(commands()).toEqual([
      'plugin:updater|check',
      'plugin:dialog|ask',
      'plugin:updater|download_and_install',
      'plugin:process|restart',
    ]);
    expect(calls.find((c) => c.command === 'plugin:updater|download_and_install')!.args).toEqual({ rid: 7 });
    expect(warn).not.toHaveBeenCalled();
  });

  // Each failing step ends the flow with the error line and the warning.
  it.each([
    ['plugin:updater|check', ['check: starting']],
    ['plugin:dialog|ask', ['check: starting', 'check: 0.11.20 available (current 0.11.19)']],
    [
      'plugin:updater|download_and_install',
      ['check: starting', 'check: 0.11.20 available (current 0.11.19)', 'ask: user chose update', 'downloadAndInstall: starting'],
    ],
    [
      'plugin:process|restart',
      [
        'check: starting',
        'check: 0.11.20 available (current 0.11.19)',
        'ask: user chose update',
        'downloadAndInstall: starting',
        'downloadAndInstall: complete — relaunching',
      ],
    ],
  ])('a failing %s logs the error and warns, never throws', async (fail, before) => {
    answer = server({ fail });
    await expect((await load())()).resolves.toBeUndefined();
    expect(logLines()).toEqual([...before, `error: ${fail} refused`]);
    expect(warn).toHaveBeenCalledWith('[updater] update check skipped:', `${fail} refused`);
    expect(commands().at(-1)).toBe(fail);
  });

  it('turns a thrown Error into its text', async () => {
    answer = (command) => {
      if (command === 'plugin:updater|check') throw new Error('offline');
      return null;
    };
    await (await load())();
    expect(logLines()).toEqual(['check: starting', 'error: Error: offline']);
  });

  it('goes on when the log cannot be written', async () => {
    answer = server({ logFails: true });
    await (await load())();
    expect(commands()).toEqual([
      'plugin:updater|check',
      'plugin:dialog|ask',
      'plugin:updater|download_and_install',
      'plugin:process|restart',
    ]);
    expect(warn).not.toHaveBeenCalled();
  });

  it('runs once per page load, and again after a reload', async () => {
    answer = server({ confirm: false });
    const checkForUpdates = await load();
    await Promise.all([checkForUpdates(), checkForUpdates()]);
    await checkForUpdates();
    expect(commands().filter((c) => c === 'plugin:updater|check')).toHaveLength(1);
    expect(commands().filter((c) => c === 'plugin:dialog|ask')).toHaveLength(1);

    await (await load())();
    expect(commands().filter((c) => c === 'plugin:updater|check')).toHaveLength(2);
  });
});

// A small W3C WebDriver client over fetch, enough to drive WebKitWebDriver.
export class WebDriverError extends Error {}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async call(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const data = await response.json();
    if (!response.ok || (data.value && data.value.error)) {
      throw new WebDriverError(`${method} ${path}: ${JSON.stringify(data.value)}`);
    }
    return data.value;
  }

  handles() {
    return this.call('GET', '/window/handles');
  }
  switchTo(handle) {
    return this.call('POST', '/window', { handle });
  }
  url() {
    return this.call('GET', '/url');
  }
  /** Runs `body` (a function's source text taking (...args, done)) in the page. */
  executeAsync(script, args = []) {
    return this.call('POST', '/execute/async', { script, args });
  }
  execute(script, args = []) {
    return this.call('POST', '/execute/sync', { script, args });
  }
  async find(css) {
    const found = await this.call('POST', '/element', { using: 'css selector', value: css });
    return Object.values(found)[0];
  }
  async findAll(css) {
    const found = await this.call('POST', '/elements', { using: 'css selector', value: css });
    return found.map((e) => Object.values(e)[0]);
  }
  click(element) {
    return this.call('POST', `/element/${element}/click`, {});
  }
  text(element) {
    return this.call('GET', `/element/${element}/text`);
  }
  attribute(element, name) {
    return this.call('GET', `/element/${element}/attribute/${name}`);
  }
  sendKeys(element, text) {
    return this.call('POST', `/element/${element}/value`, { text });
  }
  screenshot() {
    return this.call('GET', '/screenshot');
  }
  setTimeouts(timeouts) {
    return this.call('POST', '/timeouts', timeouts);
  }
  /** Ends the session; a browser too busy to answer gets 10 s, and is then
   *  left to the caller to stop by signal. */
  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE', signal: AbortSignal.timeout(10000) });
    } catch {
      // the driver is gone, or the browser did not answer
    }
  }
}

export async function newSession(base, capabilities) {
  const response = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
  });
  const data = await response.json();
  if (!response.ok || !data.value || !data.value.sessionId) {
    throw new WebDriverError(`new session: ${JSON.stringify(data.value)}`);
  }
  return new Session(base, data.value.sessionId);
}

/** Records the backend's answers a page receives, so that a test can compare the screen with them. */
import { eventually } from "./browser.mjs";

function sentJson(request) {
  try {
    return request.postDataJSON();
  } catch {
    return undefined; // a body that is not JSON, such as an uploaded picture
  }
}

/**
 * Every answer to an "/api/" request, under "METHOD /path?query": its status, its parsed body and
 * the JSON the page sent. A later answer to the same request replaces the earlier one.
 */
export function recordAnswers(page) {
  const answers = new Map();
  page.on("response", async (response) => {
    const url = new URL(response.url());
    if (!url.pathname.startsWith("/api/")) return;
    const request = response.request();
    const body = await response.json().catch(() => undefined);
    answers.set(`${request.method()} ${url.pathname}${url.search}`, {
      status: response.status(),
      body,
      sent: sentJson(request),
    });
  });
  return {
    has: (key) => answers.has(key),
    forget: (key) => answers.delete(key),
    async wait(key) {
      await eventually(() => answers.has(key), `the backend answered ${key}`);
      return answers.get(key);
    },
    /** The first key matching `pattern` once it has been answered, with the answer. */
    async match(pattern) {
      let found;
      await eventually(() => {
        found = [...answers.keys()].find((key) => pattern.test(key));
        return found !== undefined;
      }, `the backend answered ${pattern}`);
      return [found, answers.get(found)];
    },
  };
}

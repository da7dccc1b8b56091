// Search in Chromium against the real backend with demo data: a search on every keystroke from two
// characters, accents and scripts folded, the caller's own event opening in its workspace, and the
// opened search heading the recent ones.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { blockingA11yFindings } from "../support/accessibility.mjs";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { recordAnswers } from "../support/answers.mjs";
import { signIn } from "../support/sign-in.mjs";
import { startStack } from "../support/stack.mjs";

const SET_UP_LIMIT_MS = 240_000;
const STEP_LIMIT_MS = 60_000;
const ORGANISER = { typed: "5550100100", full: "+15550100100" };

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);
const searchKey = (text) => `GET /api/search?q=${encodeURIComponent(text)}`;

function title(result) {
  if (result.type === "person") return `${result.firstName ?? ""} ${result.lastName ?? ""}`.trim();
  return result.name ?? "";
}

describe("search with demo data", () => {
  let stack;
  let browser;
  let page;
  let answers;

  before(
    async () => {
      stack = await startStack({ serverArgs: ["--demo"] });
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
      answers = recordAnswers(page);
      await signIn(stack, page, ORGANISER);
      await page
        .locator('nav[aria-label="Sidebar"]')
        .getByRole("button", { name: /^Search/ })
        .click();
    },
    { timeout: SET_UP_LIMIT_MS },
  );

  after(
    async () => {
      await browser?.close();
      await stack?.stop();
    },
    { timeout: STEP_LIMIT_MS },
  );

  const main = () => page.locator("main[data-view]");
  const input = () => main().getByPlaceholder("Search events, venues, people...");
  const resultRows = () => main().getByRole("list", { name: "Search results" }).getByRole("listitem");

  step("shows the recent searches before anything is typed", async () => {
    const suggestions = (await answers.wait("GET /api/search/suggestions")).body;
    assert.ok(suggestions.recentSearches.length > 0, "the demo has recent searches");
    const recent = main().getByRole("region", { name: "Recent searches" }).getByRole("button");
    await eventually(async () => (await recent.count()) === Math.min(5, suggestions.recentSearches.length), "recents");
    assert.equal(await recent.first().innerText(), suggestions.recentSearches[0].displayName);
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on Search");
  });

  step("searches letter by letter from the second letter, folding accents", async () => {
    await input().pressSequentially("zoë mar", { delay: 60 });
    for (const text of ["zo", "zoë", "zoë ", "zoë m", "zoë ma", "zoë mar"]) await answers.wait(searchKey(text));
    assert.equal(answers.has(searchKey("z")), false, "one letter sends nothing");
    const many = (await answers.wait(searchKey("zoë"))).body.results;
    assert.ok(
      many.length > 1 && many.every((r) => /zo/i.test(JSON.stringify(r).normalize("NFD").replace(/\p{M}/gu, ""))),
    );
    const results = (await answers.wait(searchKey("zoë mar"))).body.results;
    assert.equal(title(results[0]), "Zoë Martin", "the accented name leads once the words narrow it");
    await eventually(async () => (await resultRows().count()) === results.length, "one row per result");
    for (const [i, result] of results.entries()) {
      const text = await resultRows().nth(i).innerText();
      assert.ok(text.includes(title(result)), `${text} names ${title(result)}`);
    }
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the results");
  });

  step("finds names in other scripts whatever their case", async () => {
    await input().fill("ΖΩΗ");
    const results = (await answers.wait(searchKey("ΖΩΗ"))).body.results;
    assert.equal(title(results[0]), "Ζωή Παπαδοπούλου");
    await resultRows().first().filter({ hasText: "Ζωή Παπαδοπούλου" }).waitFor();
  });

  step("records a search when a result is opened, and shows it first among the recents", async () => {
    await input().fill("zoe mar");
    await answers.wait(searchKey("zoe mar"));
    await resultRows().filter({ hasText: "Zoë Martin" }).first().getByRole("button").click();
    const recorded = await answers.wait("POST /api/search/recent");
    assert.equal(recorded.status, 201);
    assert.deepEqual(recorded.sent, { query: "zoe mar", displayName: "Zoë Martin" });
    await main().getByRole("button", { name: "Clear search" }).click();
    const first = main().getByRole("region", { name: "Recent searches" }).getByRole("button").first();
    await eventually(async () => (await first.innerText()) === "Zoë Martin", "the opened search leads the recents");
  });

  step("opens the organiser's own event in its workspace", async () => {
    const events = (await answers.wait("GET /api/events/my-events").catch(() => null))?.body;
    await input().fill("lunar");
    const results = (await answers.wait(searchKey("lunar"))).body.results;
    const own = results.find((r) => r.type === "event" && r.isMine);
    assert.ok(own, `an own event among ${JSON.stringify(results)} (${events?.length ?? "?"} events)`);
    await resultRows().filter({ hasText: own.name }).first().getByRole("button").click();
    await eventually(
      async () => ((await main().getAttribute("data-view")) ?? "").startsWith("event-"),
      "the workspace opens",
    );
  });
});

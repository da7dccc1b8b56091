// The Messages view in Chromium against the real backend with demo data: the inbox's order and
// search, paging back through a long conversation, sending with Enter and Shift+Enter, a failed
// send keeping its text, and the concierge's cards with their RSVP and Follow buttons.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { blockingA11yFindings } from "../support/accessibility.mjs";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { signIn } from "../support/sign-in.mjs";
import { startStack } from "../support/stack.mjs";
import { recordAnswers } from "../support/answers.mjs";

// Building the interface, starting a sanitizer build of the server and seeding the demo data.
const SET_UP_LIMIT_MS = 240_000;
const STEP_LIMIT_MS = 60_000;

const ORGANISER = { typed: "5550100100", full: "+15550100100" };
const LIST_PATH = "GET /api/conversations";

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

/** The list name the view derives from a conversation (the identity rules of the inbox). */
function identityName(conversation, me) {
  if (conversation.name) return conversation.name;
  const other = (conversation.members ?? []).find((m) => m.userId !== me);
  if (!other) return "Chat";
  return other.userName || [other.firstName, other.lastName].filter(Boolean).join(" ") || "Unknown";
}

function listOrder(a, b) {
  const system = Number(b.type === "system") - Number(a.type === "system");
  if (system) return system;
  const pinned = Number(Boolean(b.isPinned)) - Number(Boolean(a.isPinned));
  if (pinned) return pinned;
  const time = (c) => (c.lastMessageAt ? Date.parse(c.lastMessageAt) : -Infinity);
  return time(b) - time(a);
}

describe("the messages view with demo data", () => {
  let stack;
  let browser;
  let page;
  let answers;
  let me;
  let conversations;

  before(
    async () => {
      stack = await startStack({ serverArgs: ["--demo"] });
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: { width: 1440, height: 900 }, locale: "en-US" });
      answers = recordAnswers(page);
      await signIn(stack, page, ORGANISER);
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
  const rows = () => main().getByRole("list", { name: "Conversations" }).getByRole("button");
  const composer = () => main().getByPlaceholder("Type a message...");
  const openRow = async (name) => {
    await rows().filter({ hasText: name }).first().click();
    await main().getByRole("heading", { name, level: 2 }).waitFor();
  };

  step("lists the conversations in the inbox's order with the unread total, and searches them", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^Messages/ })
      .click();
    assert.equal(await main().getAttribute("data-view"), "messaging");
    me = (await answers.wait("GET /api/auth/me")).body.id;
    conversations = (await answers.wait(LIST_PATH)).body.conversations;
    assert.ok(conversations.length >= 12, `a dozen conversations, got ${conversations.length}`);
    assert.ok(conversations.some((c) => c.isPinned) && conversations.some((c) => c.type === "group"));
    const expected = [...conversations].sort(listOrder).map((c) => identityName(c, me));
    await eventually(async () => (await rows().count()) === expected.length, "one row per conversation");
    const shown = await rows().allInnerTexts();
    expected.forEach((name, i) => {
      const lines = shown[i].split("\n").map((line) => line.trim());
      assert.ok(lines.includes(name), `row ${i} shows ${name}: ${shown[i]}`);
    });
    const unread = conversations.reduce((sum, c) => sum + (c.unreadCount ?? 0), 0);
    assert.ok(unread > 0);
    await main().getByText(`${unread} unread`, { exact: true }).waitFor();

    const search = main().getByPlaceholder("Search conversations...");
    await search.fill("CREW");
    const matching = conversations.filter(
      (c) =>
        identityName(c, me).toLowerCase().includes("crew") ||
        (c.lastMessagePreview ?? "").toLowerCase().includes("crew"),
    );
    await eventually(async () => (await rows().count()) === matching.length, "only the matching rows");
    await main().getByText(`${unread} unread`, { exact: true }).waitFor();
    await search.fill("");
    assert.deepEqual(await blockingA11yFindings(page), []);
  });

  step("pages back through the long conversation with Load older messages", async () => {
    const longest = conversations.find((c) => c.type === "direct" && c.lastMessagePreview?.includes("crowd"));
    assert.ok(longest, "the demo's long conversation");
    await openRow(identityName(longest, me));
    const first = (await answers.wait(`GET /api/conversations/${longest.id}/messages?limit=50`)).body;
    assert.equal(first.hasMore, true);
    const bubbles = main().locator("section[aria-label='Chat'] p, section[aria-label='Chat'] img[alt='Picture']");
    await main().getByText("Voice message").first().waitFor();
    await main().getByRole("img", { name: "Picture" }).first().waitFor();
    const before = await bubbles.count();
    await main().getByRole("button", { name: "Load older messages" }).click();
    await answers.match(new RegExp(`GET /api/conversations/${longest.id}/messages\\?limit=50&cursor=`));
    await eventually(async () => (await bubbles.count()) >= before + 50, "fifty older messages shown");
    assert.deepEqual(await blockingA11yFindings(page), []);
  });

  step("sends on Enter, keeps a newline on Shift+Enter and shows the stored message", async () => {
    const text = `Test line ${Date.now()}`;
    await composer().fill(text);
    await composer().press("Shift+Enter");
    await composer().pressSequentially("second line");
    assert.equal(await composer().inputValue(), `${text}\nsecond line`);
    await composer().press("Enter");
    assert.equal(await composer().inputValue(), "");
    const [, sent] = await answers.match(/POST \/api\/conversations\/\d+\/messages/);
    assert.equal(sent.status, 201);
    assert.deepEqual(sent.sent, { type: "text", text: `${text}\nsecond line` });
    await main().getByText(text, { exact: false }).last().waitFor();
  });

  step("gives a failed send's text back and says so", async () => {
    await page.route(/\/api\/conversations\/\d+\/messages$/, (route) =>
      route.request().method() === "POST"
        ? route.fulfill({ status: 503, contentType: "application/json", body: '{"message":"busy"}' })
        : route.fallback(),
    );
    await composer().fill("This one will fail");
    await main().getByRole("button", { name: "Send", exact: true }).click();
    await main().getByRole("alert").waitFor();
    await eventually(async () => (await composer().inputValue()) === "This one will fail", "the text back");
    await page.unroute(/\/api\/conversations\/\d+\/messages$/);
    await composer().fill("");
  });

  step("shows the concierge's cards, whose RSVP and Follow buttons act", async () => {
    const concierge = conversations.find((c) => c.type === "system");
    await openRow(identityName(concierge, me));
    const chat = main().locator("section[aria-label='Chat']");
    const rsvp = chat.getByRole("button", { name: /^(RSVP|Buy Ticket)$/ }).first();
    await rsvp.waitFor();
    await rsvp.click();
    await chat.getByRole("button", { name: "RSVP'd" }).first().waitFor();
    const [, rsvpAnswer] = await answers.match(/POST \/api\/events\/\d+\/rsvp/);
    assert.equal(Math.floor(rsvpAnswer.status / 100), 2);
    const follow = chat.locator("article").filter({ hasText: "@" }).getByRole("button", { name: "Follow" }).first();
    await follow.click();
    await chat.getByRole("button", { name: "Following" }).first().waitFor();
    const [, followAnswer] = await answers.match(/POST \/api\/users\/\d+\/follow/);
    assert.equal(followAnswer.status, 200);
    await chat.getByRole("article").filter({ hasText: "Follow" }).first().waitFor();
    assert.deepEqual(await blockingA11yFindings(page), []);
  });
});

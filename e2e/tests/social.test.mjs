// The social views in Chromium against the real backend with demo data: the feed, likes, comments,
// a new post, the profile with its follow lists and editor, and signing another session out.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { deflateSync } from "node:zlib";
import { blockingA11yFindings } from "../support/accessibility.mjs";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { signIn } from "../support/sign-in.mjs";
import { startStack } from "../support/stack.mjs";
import { recordAnswers } from "../support/answers.mjs";

// Building the interface, starting a sanitizer build of the server and seeding the demo data.
const SET_UP_LIMIT_MS = 240_000;
const STEP_LIMIT_MS = 60_000;
// The server sends one number a new code at most this often.
const CODE_RESEND_INTERVAL_MS = 30_000;
/** The server's clock and this one are the same, but a millisecond's rounding must not refuse the code. */
const CLOCK_MARGIN_MS = 1_000;

const ORGANISER = { typed: "5550100100", full: "+15550100100" };
const FOR_YOU_PATH = "/api/feed?tab=foryou&page=1&limit=20";
const VIEWPORT = { width: 1280, height: 800 };

// A real PNG: signature, header, one deflated block of rows and the end chunk, each with its CRC.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
function solidPng(size, [red, green, blue]) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB, no interlace
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(size * 3).map((_, i) => [red, green, blue][i % 3])]);
  const pixels = Buffer.concat(Array.from({ length: size }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(pixels)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the social views with demo data", () => {
  let stack;
  let browser;
  let page;
  let answers;
  let signedInAt;
  let newPostText;

  before(
    async () => {
      stack = await startStack({ serverArgs: ["--demo"] });
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: VIEWPORT, locale: "en-US" });
      answers = recordAnswers(page);
      await signIn(stack, page, ORGANISER);
      // The code was asked for before this; the next one may be asked for a resend interval later.
      signedInAt = Date.now();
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
  const shownView = () => main().getAttribute("data-view");
  const cards = () => main().locator('section[aria-label^="Post by"]');
  const cardOf = (text) => cards().filter({ hasText: text }).first();
  const dialog = () => page.getByRole("dialog");
  async function expectNoBlockingA11yFindings(screen) {
    assert.deepEqual(await blockingA11yFindings(page), [], `axe findings on ${screen}`);
  }

  step("opens on the feed after sign-in, one card per post of the first page", async () => {
    assert.equal(await shownView(), "feed");
    const { status, body } = await answers.wait(`GET ${FOR_YOU_PATH}`);
    assert.equal(status, 200);
    assert.ok(body.items.length > 0, "the demo feed has posts");
    await eventually(async () => (await cards().count()) === Math.min(body.items.length, 20), "the cards are shown");
    const first = body.items[0];
    const firstCard = cards().first();
    assert.match(await firstCard.innerText(), new RegExp(`${first.authorFirstName} ${first.authorLastName}`));
    if (first.text) assert.ok((await firstCard.innerText()).includes(first.text.split("\n")[0]));
    await expectNoBlockingA11yFindings("the feed");
  });

  step("likes a post at once and keeps the like after the feed reloads", async () => {
    const { body } = await answers.wait(`GET ${FOR_YOU_PATH}`);
    const post = body.items.find((item) => item.isLiked !== true && item.text);
    assert.ok(post, "the feed holds a post the organiser has not liked");
    const card = cardOf(post.text.split("\n")[0]);
    const heart = card.getByRole("button", { name: "Like" });
    answers.forget(`GET ${FOR_YOU_PATH}`);
    await heart.click();
    assert.equal(await heart.getAttribute("aria-pressed"), "true");
    const liked = await answers.wait(`POST /api/posts/${post.id}/like`);
    assert.equal(liked.status, 200);
    assert.equal(liked.body.likeCount, (post.likeCount ?? 0) + 1);
    const reloaded = await answers.wait(`GET ${FOR_YOU_PATH}`);
    const again = reloaded.body.items.find((item) => item.id === post.id);
    assert.equal(again.isLiked, true);
    const count = heart.locator(".tabular-nums");
    await eventually(
      async () => (await count.innerText()).trim() === String(again.likeCount),
      "the count is the backend's",
    );
  });

  step("opens a post's comments and adds one, trimmed", async () => {
    const card = cards().first();
    await card.getByRole("button", { name: "Comments" }).click();
    const input = card.getByPlaceholder("Add a comment...");
    await input.waitFor();
    await input.fill("   See you at the door   ");
    await card.getByRole("button", { name: "Post", exact: true }).click();
    assert.equal(await input.inputValue(), "");
    await card.getByText("See you at the door", { exact: true }).waitFor();
    await expectNoBlockingA11yFindings("a post with its comments open");
  });

  step("writes a post attached to one of the organiser's events", async () => {
    await main().getByRole("button", { name: "New Post" }).click();
    await main().getByRole("heading", { name: "Create Post" }).waitFor();
    assert.equal(await shownView(), "create-post");
    const selector = main().getByLabel("Attach Event (optional)");
    await selector.waitFor();
    const options = await selector.locator("option").evaluateAll((all) => all.map((o) => [o.value, o.textContent]));
    assert.equal(options[0][1], "No event");
    const [eventId, eventName] = options[1];
    await selector.selectOption(eventId);
    const text = `Doors open at eight for ${eventName}`;
    await main().getByPlaceholder("What's happening?").fill(`  ${text}  `);
    await expectNoBlockingA11yFindings("the post form");
    await main().getByRole("button", { name: "Post", exact: true }).click();
    await main().getByRole("heading", { name: "Posted!" }).waitFor();
    const created = await answers.wait("POST /api/posts");
    assert.deepEqual(created.sent, { text, eventId: Number(eventId), isPublic: true });

    newPostText = text;

    await main().getByRole("button", { name: "View Feed" }).click();
    await main().getByRole("heading", { name: "Feed" }).waitFor();
    assert.equal(await shownView(), "feed");
  });

  step("shows the profile with its counts and the follow lists", async () => {
    const me = (await answers.wait("GET /api/auth/me")).body;
    answers.forget(`GET /api/users/${me.id}/followers`);
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: `@${me.userName}` })
      .click();
    await main()
      .getByRole("heading", { level: 1, name: `@${me.userName}` })
      .waitFor();
    const followers = (await answers.wait(`GET /api/users/${me.id}/followers`)).body;
    const following = (await answers.wait(`GET /api/users/${me.id}/following`)).body;
    const counter = (label) => main().locator(`[data-counter="${label}"] [data-value]`).innerText();
    await eventually(async () => (await counter("Followers")) === String(followers.totalFollowers), "followers");
    assert.equal(await counter("Following"), String(following.totalFollowing));
    const tiles = main().locator('section[aria-labelledby="profile-posts"] li');
    assert.equal(await tiles.first().innerText(), newPostText, "the new post leads the grid");
    await expectNoBlockingA11yFindings("the profile");

    await main().locator('[data-counter="Following"]').click();
    assert.equal(
      await dialog().getByRole("tab", { selected: true }).innerText(),
      `${following.totalFollowing} Following`,
    );
    const venues = following.followingVenues ?? [];
    assert.equal(await dialog().getByText("Venue", { exact: true }).count(), venues.length);
    await dialog()
      .getByRole("tab", { name: /Followers$/ })
      .click();
    assert.equal(
      await dialog().getByRole("listitem").count(),
      (followers.userFollowers ?? []).length,
      "one row per follower",
    );
    await expectNoBlockingA11yFindings("the follow lists");
    await dialog().getByRole("button", { name: "Close" }).click();
    await dialog().waitFor({ state: "detached" });
  });

  step("edits the bio and changes the avatar with a real picture", async () => {
    await main().getByRole("button", { name: "Edit Profile" }).click();
    await dialog().getByRole("heading", { name: "Edit Profile" }).waitFor();
    await expectNoBlockingA11yFindings("the profile editor");
    const bio = `Nights worth remembering, ${Date.now() % 1000}`;
    await dialog().getByLabel("Bio").fill(bio);
    await dialog().getByRole("button", { name: "Done" }).click();
    await dialog().waitFor({ state: "detached" });
    await main().getByText(bio, { exact: true }).waitFor();

    await main().getByRole("button", { name: "Edit Profile" }).click();
    answers.forget("GET /api/auth/me");
    await dialog()
      .getByLabel("Avatar image")
      .setInputFiles({ name: "avatar.png", mimeType: "image/png", buffer: solidPng(96, [40, 120, 220]) });
    const confirmed = await answers.wait("POST /api/users/avatar/confirm");
    assert.equal(confirmed.status, 200, JSON.stringify(confirmed.body));
    await dialog().waitFor({ state: "detached" });
    const me = (await answers.wait("GET /api/auth/me")).body;
    assert.ok(me.avatar?.url, "the profile carries the new avatar");
    const avatar = main().locator(`header img[src="${me.avatar.url}"]`);
    await avatar.waitFor();
    await eventually(() => avatar.evaluate((img) => img.complete && img.naturalWidth > 0), "the avatar is drawn");
  });

  step("signs another session of the organiser out from Settings", async () => {
    // A second browser of the same organiser; its code may only be asked for once the first one's interval is over.
    await new Promise((resolve) =>
      setTimeout(resolve, Math.max(0, signedInAt + CODE_RESEND_INTERVAL_MS + CLOCK_MARGIN_MS - Date.now())),
    );
    const other = await browser.newContext({ viewport: VIEWPORT, locale: "en-US" });
    try {
      const otherPage = await other.newPage();
      await signIn(stack, otherPage, ORGANISER);

      await main().getByRole("button", { name: "Settings" }).click();
      const sessionsRow = dialog().getByRole("button", { name: /Active Sessions/ });
      await eventually(async () => /Active Sessions\s*2/.test(await sessionsRow.innerText()), "two sessions counted");
      await expectNoBlockingA11yFindings("the settings");
      await sessionsRow.click();
      const list = dialog().getByRole("list", { name: "Active sessions" });
      await list.waitFor();
      assert.equal(await list.getByRole("listitem").count(), 2);
      assert.equal(await list.getByText("This device").count(), 1);
      await expectNoBlockingA11yFindings("the active sessions");
      await list.getByRole("button", { name: /^Sign out/ }).click();
      await eventually(async () => (await list.getByRole("listitem").count()) === 1, "the list shows one session");
      assert.equal(await list.getByText("This device").count(), 1);

      // The signed-out browser's next request is refused, and so is its attempt to renew the
      // session: it lands on the sign-in screen with nothing of the organiser's left on show.
      const refusedRefresh = otherPage.waitForResponse((response) => response.url().endsWith("/api/auth/refresh"));
      await otherPage.getByRole("button", { name: "Following", exact: true }).click();
      assert.equal((await refusedRefresh).status(), 401);
      await otherPage.getByLabel("Phone Number").waitFor();
      assert.equal(await otherPage.locator("main[data-view]").count(), 0);
    } finally {
      await other.close();
    }
  });

  step("logs out from Settings and lands on the sign-in screen", async () => {
    await dialog().getByRole("button", { name: "Back to settings" }).click();
    await dialog().getByRole("button", { name: "Log Out" }).click();
    await page.getByLabel("Phone Number").waitFor();
    assert.equal(await page.locator("main[data-view]").count(), 0);
  });
});

// My List in Chromium against the real backend with demo data: paging, a search applied on Enter,
// the contact dialog, fallbacks for contacts without a phone, and a CSV import with its preview.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { after, before, describe, it } from "node:test";
import { blockingA11yFindings } from "../support/accessibility.mjs";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { recordAnswers } from "../support/answers.mjs";
import { signIn } from "../support/sign-in.mjs";
import { startStack } from "../support/stack.mjs";

const SET_UP_LIMIT_MS = 240_000;
const STEP_LIMIT_MS = 60_000;
const ORGANISER = { typed: "5550100100", full: "+15550100100" };
const PAGE_SIZE = 20;
const contactsPath = (page, search) =>
  `GET /api/owner-contacts?page=${page}&limit=${PAGE_SIZE}${search ? `&search=${search}` : ""}`;

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("my list with demo data", () => {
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
  const rows = () => main().getByRole("list", { name: "Contacts" }).locator("li");
  const pager = () => main().getByRole("navigation", { name: "Pages" });

  step("pages through the contacts as the backend answers them", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^My List/ })
      .click();
    const first = (await answers.wait(contactsPath(1))).body;
    assert.ok(first.total > PAGE_SIZE, "the demo has more than a page of contacts");
    await main()
      .getByText(`${first.total.toLocaleString("en-US")} people across all events`)
      .waitFor();
    await eventually(async () => (await rows().count()) === PAGE_SIZE, "a full first page");
    assert.ok((await rows().first().innerText()).includes(first.contacts[0].firstName ?? ""));
    const pages = Math.ceil(first.total / PAGE_SIZE);
    await pager().getByText(`Page 1 of ${pages}`).waitFor();
    assert.equal(await pager().getByRole("button", { name: "Previous page" }).isDisabled(), true);
    await pager().getByRole("button", { name: "Next page" }).click();
    const second = (await answers.wait(contactsPath(2))).body;
    await pager().getByText(`Page 2 of ${pages}`).waitFor();
    assert.notEqual(second.contacts[0].id, first.contacts[0].id);
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on My List");
  });

  step("searches only on Enter, from page 1, and finds contacts who have no phone", async () => {
    const search = main().getByLabel("Search contacts");
    await search.fill("natarajan@example.com");
    await page.waitForTimeout(300);
    assert.equal(answers.has(contactsPath(1, "natarajan%40example.com")), false, "typing alone sends nothing");
    await search.press("Enter");
    const found = (await answers.wait(contactsPath(1, "natarajan%40example.com"))).body;
    assert.equal(found.total, 1);
    assert.equal(found.contacts[0].phoneNumber, null);
    await eventually(async () => (await rows().count()) === 1, "one row");
    assert.ok((await rows().first().innerText()).includes("priya.natarajan@example.com"), "the e-mail stands in");
    await search.fill("nobody-is-called-this");
    await search.press("Enter");
    await main().getByText("No contacts found").waitFor();
    assert.equal(await pager().count(), 0);
  });

  step("opens a contact's dialog with a telephone link and closes it", async () => {
    const search = main().getByLabel("Search contacts");
    await search.fill("");
    await search.press("Enter");
    await eventually(async () => (await rows().count()) === PAGE_SIZE, "the list back");
    const first = (await answers.wait(contactsPath(1))).body;
    const contact = first.contacts[0];
    await rows().first().getByRole("button").click();
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    assert.equal(
      await dialog.getByRole("link").first().getAttribute("href"),
      `tel:${contact.phoneNumber}`,
      "the stored number",
    );
    assert.ok((await dialog.innerText()).includes(`${contact.eventCount}`));
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the contact dialog");
    await dialog.getByRole("button", { name: "Close" }).click();
    await eventually(async () => (await page.getByRole("dialog").count()) === 0, "the dialog closed");
  });

  step("imports a CSV file after a preview of its rows and rejected lines", async () => {
    const before = (await answers.wait(contactsPath(1))).body.total;
    await main().getByRole("button", { name: "Import CSV" }).click();
    const dialog = page.getByRole("dialog");
    const csv = [
      "Name,Phone,Email",
      "Wren Castillo,(555) 019-4401,wren@example.com",
      "Wren C.,555.019.4401,",
      "Otto Lindqvist,,otto@example.se",
      "Broken Number,12,",
    ].join("\n");
    await dialog
      .getByLabel("CSV file")
      .setInputFiles({ name: "list.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
    const preview = (await answers.wait("POST /api/owner-contacts/import/preview")).body;
    assert.equal(preview.contactCount, 2);
    assert.equal(preview.duplicatesMerged, 1);
    await dialog.getByText('Line 5: Phone number "12" is not a valid number').waitFor();
    assert.equal(answers.has("POST /api/owner-contacts/import"), false, "nothing written before the import");
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the import preview");
    answers.forget(contactsPath(1));
    await dialog.getByRole("button", { name: "Import 2 contacts" }).click();
    const result = (await answers.wait("POST /api/owner-contacts/import")).body;
    assert.equal(result.added, 2);
    await dialog.getByText("2 new contacts added.").waitFor();
    await dialog.getByRole("button", { name: "Done" }).click();
    const after = (await answers.wait(contactsPath(1))).body.total;
    assert.equal(after, before + 2);
    await main()
      .getByText(`${after.toLocaleString("en-US")} people across all events`)
      .waitFor();
  });

  step("exports the whole list, imported contacts included, as CSV through the browser's download", async () => {
    const total = (await answers.wait(contactsPath(1))).body.total;
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      main().getByRole("button", { name: "Export CSV" }).click(),
    ]);
    const asked = (await answers.wait("POST /api/owner-contacts/export")).body;
    assert.equal(asked.rows, total);
    assert.equal(download.suggestedFilename(), "contacts.csv");
    const lines = (await readFile(await download.path(), "utf8"))
      .slice(1)
      .split("\r\n")
      .filter((line) => line !== "");
    assert.equal(lines[0], "First name,Last name,Username,Phone,Email,Events,Last seen (UTC),Source");
    assert.equal(lines.length - 1, total, "every contact, on every page");
    assert.ok(lines.some((line) => line.startsWith("Otto,Lindqvist,") && line.endsWith(",imported")));
    await main().getByText("Saved contacts.csv", { exact: true }).waitFor();
  });
});

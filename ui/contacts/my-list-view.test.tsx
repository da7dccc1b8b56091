import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { contactLine, MyListView, pageCount } from "./my-list-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
  vi.restoreAllMocks();
  delete window.__TAVELO__;
});

const ADA = {
  id: 1,
  source: "events",
  firstName: "Ada",
  lastName: "Lovelace",
  userName: "ada",
  phoneNumber: "+15550100101",
  email: "ada@example.com",
  eventCount: 3,
  lastSeenAt: "2026-03-30T12:00:00.000Z",
  createdAt: "2026-01-02T12:00:00.000Z",
};
const MAIL_ONLY = { id: 1, source: "imported", lastName: "Byron", email: "byron@example.com", eventCount: 0 };

function showList(handler: (request: RecordedRequest) => Response) {
  const sent = installFakeFetch(handler);
  render(
    <QueryClientProvider client={appQueryCache}>
      <MyListView />
    </QueryClientProvider>,
  );
  return sent;
}

describe("the contact column and the pager", () => {
  it.each([
    [{ phoneNumber: "555.010.0101", email: "a@b.c" }, "(555) 010-0101"],
    [{ email: "a@b.c" }, "a@b.c"],
    [{}, "-"],
  ])("shows %j as %s", (contact, shown) => {
    expect(contactLine(contact)).toBe(shown);
  });

  it.each([
    [41, 3],
    [40, 2],
    [1, 1],
  ])("counts %i contacts as %i pages", (total, pages) => {
    expect(pageCount(total)).toBe(pages);
  });
});

describe("My List", () => {
  it("applies the search only on Enter, back on page 1, and keeps it while paging", async () => {
    const sent = showList(() => jsonAnswer(200, { contacts: [ADA, MAIL_ONLY], total: 41, hasNext: true }));
    expect(await screen.findByText("Page 1 of 3")).toBeDefined();
    expect(screen.getByText("41 people across all events")).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Next page" }));
    expect(await screen.findByText("Page 2 of 3")).toBeDefined();
    const search = screen.getByLabelText("Search contacts");
    fireEvent.change(search, { target: { value: "ada " } });
    expect(sent.some((r) => r.path.includes("search"))).toBe(false);
    fireEvent.submit(search);
    expect(await screen.findByText("Page 1 of 3")).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Next page" }));
    await screen.findByText("Page 2 of 3");
    expect(sent.map((r) => r.path)).toEqual([
      "/api/owner-contacts?page=1&limit=20",
      "/api/owner-contacts?page=2&limit=20",
      "/api/owner-contacts?page=1&limit=20&search=ada+",
      "/api/owner-contacts?page=2&limit=20&search=ada+",
    ]);
  });

  it("follows hasNext alone for the next button and hides the pager at 0", async () => {
    showList(() => jsonAnswer(200, { contacts: [ADA], total: 20, hasNext: true }));
    await screen.findByText("Page 1 of 1");
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Next page" }).disabled).toBe(false);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Previous page" }).disabled).toBe(true);
    cleanup();
    appQueryCache.clear();
    showList(() => jsonAnswer(500, { message: "down" }));
    expect(await screen.findByText("No contacts yet", {}, { timeout: 3000 })).toBeDefined();
    expect(screen.queryByText(/^Page/)).toBeNull();
    expect(screen.getByText("0 people across all events")).toBeDefined();
    cleanup();
    appQueryCache.clear();
    // A broad search that stopped counting says "at least" in the header and the pager.
    showList(() => jsonAnswer(200, { contacts: [ADA], total: 1000, totalIsLowerBound: true, hasNext: true }));
    expect(await screen.findByText("Page 1 of 50+")).toBeDefined();
    expect(screen.getByText("1,000+ people across all events")).toBeDefined();
  });

  it("opens a contact's details and hands the phone link to the shell", async () => {
    showList(() => jsonAnswer(200, { contacts: [ADA, MAIL_ONLY], total: 2, hasNext: false }));
    const shell = vi.fn().mockResolvedValue(null);
    window.__TAVELO__ = { invoke: shell };
    // Two contacts with the same id from different sources are two rows.
    const rows = await screen.findAllByRole("listitem");
    expect(rows).toHaveLength(2);
    expect(within(rows[1] as HTMLElement).getByText("B")).toBeDefined();
    expect(within(rows[1] as HTMLElement).getByText("byron@example.com")).toBeDefined();
    fireEvent.click(screen.getByText("Ada Lovelace"));
    const dialog = screen.getByRole("dialog");
    const phone = within(dialog).getByRole("link", { name: "+1 (555) 010-0101" });
    expect(phone.getAttribute("href")).toBe("tel:+15550100101");
    fireEvent.click(phone);
    await waitFor(() => expect(shell).toHaveBeenCalledWith("open_url", { url: "tel:+15550100101" }));
    expect(within(dialog).getByRole("link", { name: "ada@example.com" }).getAttribute("href")).toBe(
      "mailto:ada@example.com",
    );
    expect(within(dialog).getByText("Mar 30, 2026")).toBeDefined();
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("previews a file before importing it, then imports it and reloads the list", async () => {
    let imported = false;
    const sent = showList((request) => {
      if (request.path === "/api/owner-contacts/import/preview") {
        return jsonAnswer(200, {
          contactCount: 1,
          duplicatesMerged: 0,
          rows: [{ line: 2, firstName: "Grace", lastName: "Hopper", phoneNumber: "+15550100102" }],
          rejectedCount: 1,
          rejected: [{ line: 3, reason: 'Phone number "12" is not a valid number' }],
        });
      }
      if (request.path === "/api/owner-contacts/import") {
        imported = true;
        return jsonAnswer(200, { added: 1, completed: 0, alreadyContacts: 0 });
      }
      return jsonAnswer(200, { contacts: imported ? [ADA, MAIL_ONLY] : [ADA], total: imported ? 2 : 1 });
    });
    await screen.findByText("1 people across all events");
    fireEvent.click(screen.getByRole("button", { name: "Import CSV" }));
    const file = new File(["Name,Phone\nGrace Hopper,5550100102\nBad,12\n"], "list.csv", { type: "text/csv" });
    fireEvent.change(screen.getByLabelText("CSV file"), { target: { files: [file] } });
    expect(await screen.findByText('Line 3: Phone number "12" is not a valid number')).toBeDefined();
    expect(sent.some((r) => r.path === "/api/owner-contacts/import")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Import 1 contacts" }));
    expect((await screen.findByRole("status", { name: "" })).textContent).toBe("1 new contacts added.");
    const request = sent.find((r) => r.path === "/api/owner-contacts/import");
    expect(sentJson(request)).toEqual({ csv: "Name,Phone\nGrace Hopper,5550100102\nBad,12\n", defaultCountry: "US" });
    expect(await screen.findByText("2 people across all events")).toBeDefined();
  });
});

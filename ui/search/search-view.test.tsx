import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { resultSubtitle, resultTitle } from "./search-result-row";
import { SearchView } from "./search-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const SUGGESTIONS = {
  recentSearches: [
    { id: 1, query: "jaz", displayName: "Jazz Night" },
    { id: 2, query: "zoe", displayName: null },
    { id: 3, query: null, displayName: null },
  ],
  mutualFollowSuggestions: [
    { id: 7, firstName: "ana", lastName: "Lima", userName: "ana", avatar: null, mutualCount: 3 },
    { id: 8, firstName: "Bo", lastName: "Berg", userName: null, avatar: null, mutualCount: 0 },
  ],
};
const RESULTS = [
  { type: "event", id: 5, name: "Jazz Night", venueName: "Blue Room", flyer: null, isMine: true },
  { type: "venue", id: 5, name: "Jazz Bar", address: "1 Main St", logo: { url: "/logo.png" } },
  { type: "person", id: 9, firstName: "Jazz", lastName: null, userName: "jazzy", avatar: null },
];

function show(handler: (request: RecordedRequest) => Response = defaultHandler) {
  const sent = installFakeFetch(handler);
  const navigate = vi.fn();
  const openEvent = vi.fn();
  const openVenue = vi.fn();
  render(
    <QueryClientProvider client={appQueryCache}>
      <SearchView navigate={navigate} openEvent={openEvent} openVenue={openVenue} />
    </QueryClientProvider>,
  );
  return { sent, navigate, openEvent, openVenue };
}

function defaultHandler(request: RecordedRequest): Response {
  if (request.path === "/api/search/suggestions") return jsonAnswer(200, SUGGESTIONS);
  if (request.path.startsWith("/api/search?q=")) {
    return jsonAnswer(200, { results: request.path.includes("nothing") ? [] : RESULTS });
  }
  if (request.path === "/api/search/recent") return jsonAnswer(201, { recorded: true });
  return jsonAnswer(200, { id: 1 });
}

const input = () => screen.getByPlaceholderText("Search events, venues, people...");
const searches = (sent: RecordedRequest[]) =>
  sent.filter((r) => r.path.startsWith("/api/search?q=")).map((r) => r.path);

describe("result texts", () => {
  it.each([
    [{ type: "person", firstName: "Ana", lastName: null, userName: "ana" }, "Ana", "@ana"],
    [{ type: "person", firstName: null, lastName: "Lima", userName: null }, "Lima", ""],
    [{ type: "event", name: "Gala", venueName: "Hall" }, "Gala", "Hall"],
    [{ type: "venue", name: null, address: "1 Main" }, "", "1 Main"],
    [{ type: "planet", name: "Mars" }, "Mars", ""],
  ])("%j reads %s / %s", (result, title, subtitle) => {
    expect(resultTitle(result)).toBe(title);
    expect(resultSubtitle(result)).toBe(subtitle);
  });
});

describe("Search", () => {
  it("searches every text of two or more characters at once, spaces included, and never one character", async () => {
    const { sent } = show();
    fireEvent.change(input(), { target: { value: "j" } });
    await screen.findByText("Jazz Night");
    expect(searches(sent)).toEqual([]);
    fireEvent.change(input(), { target: { value: "ja" } });
    fireEvent.change(input(), { target: { value: "jaz" } });
    fireEvent.change(input(), { target: { value: "  " } });
    await waitFor(() =>
      expect(searches(sent)).toEqual(["/api/search?q=ja", "/api/search?q=jaz", "/api/search?q=%20%20"]),
    );
  });

  it("shows results with their kind pills, both of two results that share an id", async () => {
    show();
    fireEvent.change(input(), { target: { value: "jazz" } });
    const list = await screen.findByRole("list", { name: "Search results" });
    const rows = within(list).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "Jazz NightBlue RoomEvent",
      "Jazz Bar1 Main StVenue",
      "Jazz@jazzyPerson",
    ]);
  });

  it("says there is nothing for the text, with typographic quotes", async () => {
    show();
    fireEvent.change(input(), { target: { value: "nothing" } });
    expect(await screen.findByText("No results for \u201cnothing\u201d")).toBeDefined();
  });

  it("shows recents and suggestions below two characters; a recent row fills the input", async () => {
    show();
    const recent = await screen.findByRole("region", { name: "Recent searches" });
    expect(
      within(recent)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Jazz Night", "zoe", ""]);
    const people = screen.getByRole("region", { name: "Suggested people" });
    expect(within(people).getByText("3 mutual")).toBeDefined();
    expect(within(people).queryByText("0 mutual")).toBeNull();
    expect(within(people).getByText("A")).toBeDefined();
    fireEvent.click(within(recent).getByText("zoe"));
    expect((input() as HTMLInputElement).value).toBe("zoe");
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect((input() as HTMLInputElement).value).toBe("");
    expect(screen.getByRole("region", { name: "Recent searches" })).toBeDefined();
    fireEvent.click(within(screen.getByRole("region", { name: "Recent searches" })).getAllByRole("button")[2]!);
    expect((input() as HTMLInputElement).value).toBe("");
  });

  it("records the search when a result is opened and opens the caller's own event", async () => {
    const { sent, openEvent } = show();
    fireEvent.change(input(), { target: { value: "jazz" } });
    const list = await screen.findByRole("list", { name: "Search results" });
    expect(sent.some((r) => r.path === "/api/search/recent")).toBe(false);
    fireEvent.click(within(list).getByText("Jazz Night"));
    expect(openEvent).toHaveBeenCalledWith(5);
    await waitFor(() => expect(sent.some((r) => r.path === "/api/search/recent")).toBe(true));
    const recorded = sent.find((r) => r.path === "/api/search/recent");
    expect(recorded?.method).toBe("POST");
    expect(sentJson(recorded)).toEqual({ query: "jazz", displayName: "Jazz Night" });
  });

  it("opens a venue on its detail and leaves somebody else's event and people where they are", async () => {
    const { openEvent, openVenue, navigate } = show();
    fireEvent.change(input(), { target: { value: "jazz" } });
    const list = await screen.findByRole("list", { name: "Search results" });
    fireEvent.click(within(list).getByText("Jazz Bar"));
    expect(openVenue).toHaveBeenCalledWith(5);
    fireEvent.click(within(list).getByText("Jazz"));
    expect(navigate).not.toHaveBeenCalled();
    expect(openEvent).not.toHaveBeenCalled();
  });
});

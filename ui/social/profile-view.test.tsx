import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, routes } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { ProfileView } from "./profile-view";
import { profileShare } from "./share-profile";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const ME = { id: 4, firstName: "Ana", lastName: "Silva", userName: "ana", bio: "Jazz on rooftops", isVerified: true };
const FOLLOWERS = {
  totalFollowers: 2,
  userFollowers: [
    { id: 1, firstName: "Bo", lastName: "Lind", userName: "bo" },
    { id: 2, firstName: "Cy", lastName: "Moss", userName: null },
  ],
};
const FOLLOWING = {
  totalFollowing: 1,
  followingUsers: [],
  followingVenues: [{ id: 9, name: "blue Hall", logoUrl: null }],
};

function showProfile(profile: unknown = ME, extra: Parameters<typeof routes>[0] = {}) {
  const requests = installFakeFetch(
    routes({
      "GET /api/auth/me": jsonAnswer(200, profile),
      "GET /api/users/4/posts?page=1&limit=20": jsonAnswer(200, {
        items: [
          { id: 1, text: "first", media: [{ url: "http://m/1.jpg" }] },
          { id: 2, text: "words only" },
        ],
      }),
      "GET /api/users/4/followers": jsonAnswer(200, FOLLOWERS),
      "GET /api/users/4/following": jsonAnswer(200, FOLLOWING),
      ...extra,
    }),
  );
  render(
    <QueryClientProvider client={appQueryCache}>
      <ProfileView />
    </QueryClientProvider>,
  );
  return requests;
}

const counter = (label: string) => document.querySelector(`[data-counter="${label}"] [data-value]`)?.textContent;

describe("the profile", () => {
  it.each([
    ["the handle", ME, "@ana", null],
    ["the names without a handle", { ...ME, userName: null }, "Ana Silva", "A"],
    ['"User" and the placeholder "T" without any name', { id: 4 }, "User", "T"],
  ])("is titled with %s", async (_case, profile, title, initial) => {
    showProfile(profile);
    expect((await screen.findByRole("heading", { level: 1 })).textContent).toContain(title);
    if (initial !== null) expect(screen.getByText(initial, { selector: "span" })).toBeDefined();
  });

  it("counts the posts, followers and follows, and shows the bio and the post tiles", async () => {
    showProfile();
    await screen.findByText("words only");
    await waitFor(() => expect(counter("Following")).toBe("1"));
    expect([counter("Posts"), counter("Followers")]).toEqual(["2", "2"]);
    expect(screen.getByText("Jazz on rooftops")).toBeDefined();
    expect(screen.getByRole("img", { name: "Verified" })).toBeDefined();
    expect(screen.getByRole("img", { name: "first" }).getAttribute("src")).toBe("http://m/1.jpg");
  });

  it('says "Could not load profile" when there is none', async () => {
    showProfile(undefined, { "GET /api/auth/me": jsonAnswer(500, { message: "down" }) });
    expect(await screen.findByText("Could not load profile", {}, { timeout: 3_000 })).toBeDefined();
  });

  it.each([
    ["Followers", "2 Followers", ["@bo", "Bo Lind", "Cy Moss"]],
    ["Following", "1 Following", ["blue Hall", "Venue"]],
  ])("opens the follow lists on the %s tab from its counter", async (label, tab, shown) => {
    const requests = showProfile();
    await waitFor(() => expect(counter("Following")).toBe("1"));
    fireEvent.click(screen.getByRole("button", { name: new RegExp(label) }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByRole("tab", { selected: true }).textContent).toBe(tab);
    for (const text of shown) expect(within(dialog).getByText(text)).toBeDefined();

    // Both lists are fresh, so moving between the tabs asks the backend for nothing.
    const asked = requests.length;
    for (const other of within(dialog).getAllByRole("tab")) fireEvent.click(other);
    expect(requests.length).toBe(asked);
    fireEvent.click(within(dialog).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["Followers", "GET /api/users/4/followers", { totalFollowers: 0, userFollowers: [] }, "No followers yet"],
    ["Following", "GET /api/users/4/following", { totalFollowing: 0 }, "Not following anyone yet"],
  ])("says when the %s list is empty", async (label, route, answer, message) => {
    showProfile(ME, { [route]: jsonAnswer(200, answer) });
    await screen.findByText("words only");
    fireEvent.click(screen.getByRole("button", { name: new RegExp(label) }));
    expect(await within(await screen.findByRole("dialog")).findByText(message)).toBeDefined();
  });

  it("closes the follow lists from the backdrop and Escape", async () => {
    showProfile();
    fireEvent.click(await screen.findByRole("button", { name: /Followers/ }));
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Followers/ }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("sharing the profile", () => {
  it.each([
    ["ana", { title: "Tavelo", text: "Check out @ana on Tavelo!", url: "https://tavelo.app/@ana" }],
    [null, { title: "Tavelo", text: "Check out Tavelo!", url: "https://tavelo.app" }],
  ])("for user name %s", (userName, share) => {
    expect(profileShare(userName)).toEqual(share);
  });

  it("opens the share sheet where there is one", async () => {
    const share = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal("navigator", { ...navigator, share });
    showProfile();
    fireEvent.click(await screen.findByRole("button", { name: "Share Profile" }));
    expect(share).toHaveBeenCalledWith(profileShare("ana"));
  });

  it("copies the address alone without a share sheet", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal("navigator", { ...navigator, share: undefined, clipboard: { writeText } });
    showProfile();
    fireEvent.click(await screen.findByRole("button", { name: "Share Profile" }));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith("https://tavelo.app/@ana"));
  });
});

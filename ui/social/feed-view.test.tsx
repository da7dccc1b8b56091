import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, routes, sentJson } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { FeedView } from "./feed-view";
import type { FeedPost } from "./social-records";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const FOR_YOU = "GET /api/feed?tab=foryou&page=1&limit=20";
const FOLLOWING = "GET /api/feed?tab=following&page=1&limit=20";

const post = (fields: Partial<FeedPost> = {}): FeedPost => ({
  id: 7,
  text: "Doors at eight",
  createdAt: new Date(Date.now() - 5 * 60_000).toISOString(),
  likeCount: 0,
  commentCount: 0,
  isLiked: false,
  authorFirstName: "ana",
  authorLastName: "Silva",
  authorUserName: "ana",
  ...fields,
});

const feed = (...items: FeedPost[]) => jsonAnswer(200, { items, hasNext: false });
const navigate = vi.fn();

function showFeed() {
  render(
    <QueryClientProvider client={appQueryCache}>
      <FeedView navigate={navigate} />
    </QueryClientProvider>,
  );
}

const card = (name = "Post by ana Silva") => screen.findByRole("region", { name });
const likeButton = (region: HTMLElement) => within(region).getByRole("button", { name: /^Like\b/ });

/** A response the test hands out when it chooses. */
function held() {
  let release: (response: Response) => void = () => undefined;
  const response = new Promise<Response>((resolve) => (release = resolve));
  return { response, release };
}

describe("a post card", () => {
  it.each([
    ["a post without a user name shows no handle and no time", post({ authorUserName: null }), [], ["@ana"]],
    ["a handle comes with the time", post(), ["@ana \u00b7 5m ago"], []],
    ["a verified author carries the check", post({ authorIsVerified: true }), ["\u2713"], []],
    [
      "an attached event the user joined says Going",
      post({ eventName: "Rooftop Jazz", isUserRegistered: true, eventStartDate: "2000-01-01T20:00:00Z" }),
      ["Rooftop Jazz", "Going", "Jan 1"],
      [],
    ],
    ["an event the user did not join has no pill", post({ eventName: "Rooftop Jazz" }), ["Rooftop Jazz"], ["Going"]],
  ])("%s", async (_case, shown, present, absent) => {
    installFakeFetch(routes({ [FOR_YOU]: feed(shown) }));
    showFeed();
    const region = await card();
    for (const text of present) expect(within(region).getByText(text)).toBeDefined();
    for (const text of absent) expect(within(region).queryByText(text)).toBeNull();
  });

  it.each([
    [0, "Like"],
    [1, "Like 1"],
    [12, "Like 12"],
  ])("with %i likes shows the heart as %j", async (likeCount, shown) => {
    installFakeFetch(routes({ [FOR_YOU]: feed(post({ likeCount })) }));
    showFeed();
    expect(likeButton(await card()).textContent).toBe(shown);
  });

  it("writes an upcoming event's start as a day and a time", async () => {
    const start = new Date(Date.now() + 3 * 24 * 3_600_000);
    installFakeFetch(routes({ [FOR_YOU]: feed(post({ eventName: "Launch", eventStartDate: start.toISOString() })) }));
    showFeed();
    const region = await card();
    const day = start.toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" });
    expect(within(region).getByText(new RegExp(`^${day} \u00b7 `))).toBeDefined();
  });

  it("plays a video with its poster and shows other media as pictures", async () => {
    const media = [
      { type: "video", url: "http://media/v.mp4", thumbnailUrl: "http://media/v.jpg" },
      { type: "image", url: "http://media/p.jpg" },
    ];
    installFakeFetch(routes({ [FOR_YOU]: feed(post({ media })) }));
    showFeed();
    const region = await card();
    const video = region.querySelector("video");
    expect([video?.getAttribute("src"), video?.getAttribute("poster"), video?.hasAttribute("controls")]).toEqual([
      "http://media/v.mp4",
      "http://media/v.jpg",
      true,
    ]);
    expect(within(region).getByRole("img", { name: "Post photo" }).getAttribute("src")).toBe("http://media/p.jpg");
  });
});

describe("the feed", () => {
  it.each([
    ["For You", "No posts yet"],
    ["Following", "Follow people to see their posts"],
  ])("says so when the %s tab has no posts", async (tab, text) => {
    installFakeFetch(routes({ [FOR_YOU]: feed(), [FOLLOWING]: feed() }));
    showFeed();
    fireEvent.click(screen.getByRole("button", { name: tab }));
    expect(await screen.findByText(text)).toBeDefined();
    expect(screen.getByRole("button", { name: tab }).getAttribute("aria-pressed")).toBe("true");
  });

  it("shows a failed load as a failure with a retry, not as an empty feed", async () => {
    let answers = 0;
    installFakeFetch(
      routes({ [FOR_YOU]: () => (++answers <= 2 ? jsonAnswer(500, { message: "down" }) : feed(post())) }),
    );
    showFeed();
    expect(await screen.findByText("Could not load the feed", {}, { timeout: 3_000 })).toBeDefined();
    expect(screen.queryByText("No posts yet")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await card()).toBeDefined();
  });

  it.each([
    ["an unliked post sends the like", false, "POST"],
    ["a liked post sends the unlike", true, "DELETE"],
  ])("%s", async (_case, isLiked, method) => {
    const requests = installFakeFetch(
      routes({
        [FOR_YOU]: feed(post({ isLiked, likeCount: 1 })),
        [`${method} /api/posts/7/like`]: jsonAnswer(200, { liked: !isLiked, likeCount: isLiked ? 0 : 2 }),
      }),
    );
    showFeed();
    fireEvent.click(likeButton(await card()));
    await waitFor(() => expect(requests.some((r) => r.path === "/api/posts/7/like")).toBe(true));
    expect(requests.filter((r) => r.path === "/api/posts/7/like").map((r) => r.method)).toEqual([method]);
  });

  it("shows a like at once and takes it back with a message when the backend refuses it", async () => {
    const answer = held();
    installFakeFetch(
      routes({ [FOR_YOU]: feed(post({ likeCount: 3 })), "POST /api/posts/7/like": () => answer.response }),
    );
    showFeed();
    const region = await card();
    fireEvent.click(likeButton(region));
    await waitFor(() => expect(likeButton(region).getAttribute("aria-pressed")).toBe("true"));
    expect(likeButton(region).textContent).toBe("Like 4");

    answer.release(jsonAnswer(404, { message: "Post not found" }));
    expect(await within(region).findByRole("alert")).toHaveProperty(
      "textContent",
      "Could not update the like: Post not found",
    );
    expect(likeButton(region).getAttribute("aria-pressed")).toBe("false");
    expect(likeButton(region).textContent).toBe("Like 3");
  });

  it("removes a deleted post and says so when a deletion is refused", async () => {
    let items = [post({ id: 1, text: "mine" }), post({ id: 2, text: "theirs" })];
    installFakeFetch(
      routes({
        [FOR_YOU]: () => feed(...items),
        "DELETE /api/posts/1": () => {
          items = items.filter((item) => item.id !== 1);
          return jsonAnswer(200, { deleted: true });
        },
        "DELETE /api/posts/2": jsonAnswer(403, { message: "You can only delete your own posts" }),
      }),
    );
    showFeed();
    await screen.findByText("mine");
    const [mine, theirs] = screen.getAllByRole("region");
    fireEvent.click(within(mine!).getByRole("button", { name: "Delete post" }));
    await waitFor(() => expect(screen.queryByText("mine")).toBeNull());

    fireEvent.click(within(theirs!).getByRole("button", { name: "Delete post" }));
    expect((await within(theirs!).findByRole("alert")).textContent).toBe(
      "Could not delete the post: You can only delete your own posts",
    );
    expect(screen.getByText("theirs")).toBeDefined();
  });

  it("keeps at most one post's comments open", async () => {
    installFakeFetch(
      routes({
        [FOR_YOU]: feed(post({ id: 1, text: "first" }), post({ id: 2, text: "second" })),
        "GET /api/posts/1/comments": jsonAnswer(200, {
          comments: [{ id: 1, text: "On one", user: { firstName: "bo" } }],
        }),
        "GET /api/posts/2/comments": jsonAnswer(200, { comments: [] }),
      }),
    );
    showFeed();
    await screen.findByText("first");
    const [first, second] = screen.getAllByRole("button", { name: /^Comments\b/ });
    fireEvent.click(first!);
    expect(await screen.findByText("On one")).toBeDefined();
    fireEvent.click(second!);
    expect(await screen.findByText("No comments yet")).toBeDefined();
    expect(screen.queryByText("On one")).toBeNull();
    fireEvent.click(second!);
    expect(screen.queryByPlaceholderText("Add a comment...")).toBeNull();
  });

  it("offers a way to write a new post", () => {
    installFakeFetch(routes({ [FOR_YOU]: feed() }));
    showFeed();
    fireEvent.click(screen.getByRole("button", { name: "New Post" }));
    expect(navigate).toHaveBeenCalledWith("create-post");
  });
});

describe("the comments of a post", () => {
  async function openComments(extra: Parameters<typeof routes>[0] = {}) {
    const requests = installFakeFetch(
      routes({
        [FOR_YOU]: feed(post()),
        "GET /api/posts/7/comments": jsonAnswer(200, {
          comments: [{ id: 1, text: "See you there", user: { firstName: null, lastName: "Doe" } }],
        }),
        ...extra,
      }),
    );
    showFeed();
    fireEvent.click(within(await card()).getByRole("button", { name: /^Comments\b/ }));
    await screen.findByText("See you there");
    return requests;
  }

  it("puts a question mark for a commenter without a first name", async () => {
    await openComments();
    expect(screen.getByText("?")).toBeDefined();
  });

  it("cannot send a comment of spaces alone", async () => {
    const requests = await openComments();
    const input = screen.getByPlaceholderText("Add a comment...");
    fireEvent.change(input, { target: { value: "   " } });
    expect(screen.getByRole("button", { name: "Post" })).toHaveProperty("disabled", true);
    fireEvent.submit(input);
    expect(requests.filter((r) => r.method === "POST")).toEqual([]);
  });

  it("sends a padded comment trimmed, empties the line at once and reloads the list", async () => {
    const answer = held();
    const requests = await openComments({ "POST /api/posts/7/comments": () => answer.response });
    const input = screen.getByPlaceholderText("Add a comment...");
    fireEvent.change(input, { target: { value: "  on my way  " } });
    fireEvent.submit(input);
    expect(input).toHaveProperty("value", "");
    await waitFor(() => expect(sentJson(requests.find((r) => r.method === "POST"))).toEqual({ text: "on my way" }));
    answer.release(jsonAnswer(201, { id: 2 }));
    await waitFor(() => expect(requests.filter((r) => r.path === "/api/posts/7/comments").length).toBe(3));
  });

  it("gives a refused comment back to the line with a message", async () => {
    await openComments({ "POST /api/posts/7/comments": jsonAnswer(400, { message: "Comment is too long" }) });
    const input = screen.getByPlaceholderText("Add a comment...");
    fireEvent.change(input, { target: { value: "hello" } });
    fireEvent.click(screen.getByRole("button", { name: "Post" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Could not post your comment: Comment is too long");
    expect(input).toHaveProperty("value", "hello");
  });
});

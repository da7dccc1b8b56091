import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, routes, sentJson } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { CreatePostView } from "./create-post-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const MY_EVENTS = "GET /api/events?myEvents=true&limit=100";
const EVENTS = [
  { id: 12, name: "Rooftop Jazz" },
  { id: 13, name: "Dawn Run" },
];

function showForm(events: unknown[], post: Response | (() => Response | Promise<Response>) = jsonAnswer(201, {})) {
  const requests = installFakeFetch(routes({ [MY_EVENTS]: jsonAnswer(200, { events }), "POST /api/posts": post }));
  const navigate = vi.fn();
  render(
    <QueryClientProvider client={appQueryCache}>
      <CreatePostView navigate={navigate} />
    </QueryClientProvider>,
  );
  return { requests, navigate };
}

const text = () => screen.getByPlaceholderText("What's happening?");
const postButton = () => screen.getByRole("button", { name: /^Post/ });
const sentPost = (requests: ReturnType<typeof showForm>["requests"]) =>
  sentJson(requests.find((request) => request.method === "POST"));

describe("the post form", () => {
  it("offers no event selector to a user without events", async () => {
    showForm([]);
    await waitFor(() => expect(appQueryCache.getQueryState(["my-events"])?.status).toBe("success"));
    expect(screen.queryByLabelText("Attach Event (optional)")).toBeNull();
  });

  it.each([
    ["sends no eventId with No event chosen", "", { text: "Doors at eight", isPublic: true }],
    ["sends the chosen event's id as a number", "13", { text: "Doors at eight", isPublic: true, eventId: 13 }],
  ])("%s, and the text trimmed", async (_case, choice, body) => {
    const { requests } = showForm(EVENTS);
    const selector = await screen.findByLabelText("Attach Event (optional)");
    expect([...selector.querySelectorAll("option")].map((option) => option.textContent)).toEqual([
      "No event",
      "Rooftop Jazz",
      "Dawn Run",
    ]);
    fireEvent.change(selector, { target: { value: choice } });
    fireEvent.change(text(), { target: { value: "  Doors at eight \n" } });
    fireEvent.click(postButton());
    await waitFor(() => expect(sentPost(requests)).toEqual(body));
  });

  it("sends a post that is not public when the box is cleared", async () => {
    const { requests } = showForm([]);
    fireEvent.change(text(), { target: { value: "Quiet one" } });
    fireEvent.click(screen.getByLabelText("Public"));
    fireEvent.click(postButton());
    await waitFor(() => expect(sentPost(requests)).toEqual({ text: "Quiet one", isPublic: false }));
  });

  it("cannot be sent while the text is blank", () => {
    showForm([]);
    fireEvent.change(text(), { target: { value: "   " } });
    expect(postButton()).toHaveProperty("disabled", true);
  });

  it('reads "Posting..." while sending, then offers the way back to the feed', async () => {
    let answer: (response: Response) => void = () => undefined;
    const { navigate } = showForm([], () => new Promise<Response>((resolve) => (answer = resolve)));
    fireEvent.change(text(), { target: { value: "Hello" } });
    fireEvent.click(postButton());
    await screen.findByRole("button", { name: "Posting..." });
    answer(jsonAnswer(201, { id: 5 }));
    expect(await screen.findByRole("heading", { name: "Posted!" })).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "View Feed" }));
    expect(navigate).toHaveBeenCalledWith("feed");
  });

  it("keeps the draft and says why when the post is refused", async () => {
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => undefined);
    showForm([], jsonAnswer(400, { message: "Event not found" }));
    fireEvent.change(text(), { target: { value: "Hello" } });
    fireEvent.click(postButton());
    expect((await screen.findByRole("alert")).textContent).toBe("Could not post: Event not found");
    expect(text()).toHaveProperty("value", "Hello");
    expect(console.mock.calls[0]?.[0]).toBe("Create post failed:");
  });
});

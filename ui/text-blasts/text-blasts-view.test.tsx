import { QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { TextBlastsView } from "./text-blasts-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const EARLIER = {
  id: 1,
  message: "Line one\nLine two",
  audienceFilter: null,
  recipientCount: 12,
  deliveredCount: 0,
  failedCount: 0,
  createdAt: "2026-01-01T10:00:00.000Z",
};
const EVENT_BLAST = {
  id: 2,
  message: "Doors at 8",
  audienceFilter: "Harbour Gala · All attendees",
  recipientCount: 40,
  failedCount: 3,
  createdAt: "2026-01-02T10:00:00.000Z",
};

interface Backend {
  count?: number;
  blasts?: unknown[];
  send?: (request: RecordedRequest) => Response;
}

function showView({ count = 3, blasts = [], send = () => jsonAnswer(201, { id: 9 }) }: Backend) {
  const sent = installFakeFetch((request) => {
    if (request.method === "POST") return send(request);
    if (request.path === "/api/text-blasts/recipient-count") return jsonAnswer(200, { count });
    return jsonAnswer(200, blasts);
  });
  render(
    <QueryClientProvider client={appQueryCache}>
      <TextBlastsView />
    </QueryClientProvider>,
  );
  return sent;
}

const messageBox = () => screen.getByRole("textbox", { name: "Message" });
const sendButton = () => screen.getByRole("button", { name: "Send" });
const type = (text: string) => fireEvent.change(messageBox(), { target: { value: text } });

describe("the text blasts view", () => {
  it("counts the contacts with the locale's grouping in the title and plainly in the dialog", async () => {
    showView({ count: 12345 });
    expect(await screen.findByText("Send SMS to 12,345 contacts across all events")).toBeDefined();
    type("Hello");
    fireEvent.click(sendButton());
    const dialog = screen.getByRole("dialog", { name: "Confirm Send" });
    expect(within(dialog).getByText("This will send to 12345 contacts.")).toBeDefined();
    expect(within(dialog).getByRole("button", { name: "Send to 12345" })).toBeDefined();
  });

  it.each([
    ["an empty text", 3, "", true],
    ["spaces only", 3, "   ", true],
    ["nobody to send to", 0, "Hello", true],
    ["a text and recipients", 3, "Hello", false],
  ])("keeps Send disabled with %s: %s", async (_case, count, text, disabled) => {
    showView({ count });
    await screen.findByText(`Send SMS to ${count} contacts across all events`);
    type(text);
    expect(sendButton().hasAttribute("disabled")).toBe(disabled);
  });

  it("appends chips at the end and previews the variables with sample values in the dialog", async () => {
    showView({});
    await screen.findByText("Send SMS to 3 contacts across all events");
    type("Hi ");
    fireEvent.click(screen.getByRole("button", { name: "First Name" }));
    fireEvent.click(screen.getByRole("button", { name: "Event Date" }));
    fireEvent.click(screen.getByRole("button", { name: "Event Date" }));
    expect((messageBox() as HTMLTextAreaElement).value).toBe("Hi {first_name}{event_date}{event_date}");
    expect(screen.getByText("39/1600")).toBeDefined();
    fireEvent.click(sendButton());
    const preview = screen.getByRole("region", { name: "Preview (sample)" });
    expect(preview.textContent).toContain("Hi AlexMar 30, 2026Mar 30, 2026");
  });

  it("shows no preview for look-alikes of variables", async () => {
    showView({});
    await screen.findByText("Send SMS to 3 contacts across all events");
    type("Hi {First_Name} and {first name}");
    fireEvent.click(sendButton());
    expect(screen.getByRole("dialog")).toBeDefined();
    expect(screen.queryByRole("region", { name: "Preview (sample)" })).toBeNull();
  });

  it("sends the trimmed text unchanged, closes, clears, shows Sent! for 3 seconds and reloads the history", async () => {
    const sent = showView({});
    await screen.findByText("Send SMS to 3 contacts across all events");
    type("  Hi {first_name}, see you at {event_name} on {event_date}\n");
    fireEvent.click(sendButton());
    vi.useFakeTimers({ shouldAdvanceTime: true });
    fireEvent.click(screen.getByRole("button", { name: "Send to 3" }));
    expect(await screen.findByText("Sent!")).toBeDefined();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect((messageBox() as HTMLTextAreaElement).value).toBe("");
    const post = sent.find((request) => request.method === "POST");
    expect(post?.path).toBe("/api/text-blasts");
    expect(sentJson(post)).toEqual({ message: "Hi {first_name}, see you at {event_name} on {event_date}" });
    await waitFor(() =>
      expect(sent.filter((r) => r.method === "GET" && r.path === "/api/text-blasts")).toHaveLength(2),
    );
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    await waitFor(() => expect(screen.queryByText("Sent!")).toBeNull());
  });

  it("tells the organiser a send failed and keeps the dialog and the text", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    showView({ send: () => jsonAnswer(429, { message: "Daily limit reached" }) });
    await screen.findByText("Send SMS to 3 contacts across all events");
    type("Hello");
    fireEvent.click(sendButton());
    fireEvent.click(screen.getByRole("button", { name: "Send to 3" }));
    expect((await screen.findByRole("alert")).textContent).toContain("Daily limit reached");
    expect(screen.getByRole("dialog")).toBeDefined();
    expect((messageBox() as HTMLTextAreaElement).value).toBe("Hello");
    expect(console.error).toHaveBeenCalledWith("Send failed:", expect.anything());
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect((messageBox() as HTMLTextAreaElement).value).toBe("Hello");
  });

  it("shows the history as bubbles with their audience and counts", async () => {
    showView({ blasts: [EVENT_BLAST, EARLIER] });
    const items = await screen.findAllByRole("listitem");
    expect(items).toHaveLength(2);
    const [first, second] = items;
    expect(first?.textContent).toContain("Harbour Gala · All attendees");
    expect(first?.textContent).toContain("40 sent");
    expect(first?.textContent).toContain("3 failed");
    expect(first?.textContent).not.toContain("delivered");
    expect(second?.textContent).toContain("All Contacts");
    expect(second?.textContent).toContain("0 delivered");
    expect(second?.textContent).not.toContain("failed");
    expect(second?.querySelector("p")?.textContent).toBe("Line one\nLine two");
  });

  it("says so when nothing was sent yet", async () => {
    showView({ blasts: [] });
    expect(await screen.findByText("No blasts sent yet")).toBeDefined();
  });

  it("shows the empty history and keeps Send disabled when the loads fail", async () => {
    installFakeFetch(() => jsonAnswer(500, { message: "down" }));
    render(
      <QueryClientProvider client={appQueryCache}>
        <TextBlastsView />
      </QueryClientProvider>,
    );
    expect(await screen.findByText("No blasts sent yet", {}, { timeout: 4000 })).toBeDefined();
    type("Hello");
    expect(screen.getByText("Send SMS to 0 contacts across all events")).toBeDefined();
    expect(sendButton().hasAttribute("disabled")).toBe(true);
  });
});

import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { CreateEventView } from "./create-event-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
  vi.restoreAllMocks();
});

function showWizard(handler: (request: RecordedRequest) => Response) {
  const sent = installFakeFetch(handler);
  const navigate = vi.fn();
  render(
    <QueryClientProvider client={appQueryCache}>
      <CreateEventView navigate={navigate} />
    </QueryClientProvider>,
  );
  return { sent, navigate };
}

const next = () => fireEvent.click(screen.getByRole("button", { name: "Next" }));

function fillToReview() {
  fireEvent.change(screen.getByLabelText("Event Name *"), { target: { value: "Harbour night" } });
  next();
  fireEvent.change(screen.getByLabelText("Start Date & Time *"), { target: { value: "2030-05-01T19:00" } });
  next();
  next();
}

describe("the create event wizard", () => {
  it("keeps Next disabled on the first step while the name is only blanks", () => {
    showWizard(() => jsonAnswer(200, []));
    const button = screen.getByRole<HTMLButtonElement>("button", { name: "Next" });
    expect(button.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Event Name *"), { target: { value: "   " } });
    expect(button.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Event Name *"), { target: { value: " x" } });
    expect(button.disabled).toBe(false);
  });

  it("says on the Date & Time step that an end before the start will not do, and holds Next", () => {
    showWizard(() => jsonAnswer(200, []));
    fireEvent.change(screen.getByLabelText("Event Name *"), { target: { value: "Gig" } });
    next();
    fireEvent.change(screen.getByLabelText("Start Date & Time *"), { target: { value: "2030-05-01T19:00" } });
    fireEvent.change(screen.getByLabelText("End Date & Time"), { target: { value: "2030-05-01T18:00" } });
    expect(screen.getByRole("alert").textContent).toBe("The end must not be before the start.");
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Next" }).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("End Date & Time"), { target: { value: "2030-05-01T23:00" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("after a failed publish retries only the publish of the event it created", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    let publishes = 0;
    const { sent, navigate } = showWizard((request) => {
      if (request.method === "POST" && request.path === "/api/events") return jsonAnswer(201, { id: 41 });
      if (request.method === "PATCH") {
        publishes += 1;
        return publishes === 1 ? jsonAnswer(503, { message: "Publishing is paused" }) : jsonAnswer(200, { id: 41 });
      }
      return jsonAnswer(200, []);
    });
    fillToReview();
    fireEvent.click(screen.getByRole("button", { name: "Create & Publish" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("could not be published");
    expect(alert.textContent).toContain("Publishing is paused");
    expect(console.error).toHaveBeenCalledWith("Create failed:", expect.any(Error));

    fireEvent.click(screen.getByRole("button", { name: "Publish" }));
    expect(await screen.findByText("Event Created!")).toBeDefined();
    const creates = sent.filter((r) => r.method === "POST" && r.path === "/api/events");
    const publishRequests = sent.filter((r) => r.method === "PATCH");
    expect(creates).toHaveLength(1);
    expect(publishRequests.map((r) => r.path)).toEqual(["/api/events/41", "/api/events/41"]);
    expect(sentJson(publishRequests[1])).toEqual({ status: "published" });
    fireEvent.click(screen.getByRole("button", { name: "Back to Dashboard" }));
    expect(navigate).toHaveBeenCalledWith("dashboard");
  });

  it("shows why a create failed and stays on the review with the draft", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    showWizard((request) =>
      request.method === "POST" ? jsonAnswer(400, { message: "Field 'name' is too long" }) : jsonAnswer(200, []),
    );
    fillToReview();
    fireEvent.click(screen.getByRole("button", { name: "Create & Publish" }));
    expect((await screen.findByRole("alert")).textContent).toContain("Field 'name' is too long");
    expect(screen.getByText("Harbour night")).toBeDefined();
    expect(screen.getByRole("button", { name: "Create & Publish" })).toBeDefined();
  });

  it("offers the organiser's venues only when there are some, and sends the chosen one", async () => {
    const { sent } = showWizard((request) => {
      if (request.path === "/api/venues?myVenues=true") return jsonAnswer(200, [{ id: 9, name: "Pier 7" }]);
      if (request.method === "POST") return jsonAnswer(201, { id: 5 });
      return jsonAnswer(200, {});
    });
    fireEvent.change(screen.getByLabelText("Event Name *"), { target: { value: "Gig" } });
    next();
    fireEvent.change(screen.getByLabelText("Start Date & Time *"), { target: { value: "2030-05-01T19:00" } });
    next();
    fireEvent.change(await screen.findByLabelText("Venue"), { target: { value: "9" } });
    fireEvent.click(screen.getByLabelText("Paid Event"));
    fireEvent.change(screen.getByLabelText("Door Cover ($)"), { target: { value: "12.345" } });
    next();
    fireEvent.click(screen.getByRole("button", { name: "Create & Publish" }));
    await screen.findByText("Event Created!");
    const body = sentJson(sent.find((r) => r.method === "POST")) as Record<string, unknown>;
    expect(body.venueId).toBe(9);
    expect(body.doorCoverPriceCents).toBe(1235);
    expect(body.isPaid).toBe(true);
  });
});

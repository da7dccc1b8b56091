import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../../backend/testing/fake-fetch";
import { PhoneStep } from "./phone-step";

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const submitButton = () => screen.getByRole("button", { name: /Continue|Wait|Sending/ });

function typeNumber(text: string) {
  fireEvent.change(screen.getByLabelText("Phone Number"), { target: { value: text } });
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("PhoneStep", () => {
  it("shows the throttling text and counts the button down from 60 seconds to Continue", async () => {
    installFakeFetch(() => jsonAnswer(429, { message: "Throttled: slow down" }));
    render(<PhoneStep onSuccess={() => undefined} />);
    typeNumber("5550100123");
    fireEvent.click(submitButton());
    await flush();

    expect(screen.getByRole("alert").textContent).toBe("Too many attempts. Please wait 60 seconds.");
    expect(submitButton().textContent).toBe("Wait 60s");
    expect((submitButton() as HTMLButtonElement).disabled).toBe(true);
    await advance(1_000);
    expect(submitButton().textContent).toBe("Wait 59s");
    await advance(59_000);
    expect(submitButton().textContent).toBe("Continue");
    expect((submitButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    [{ message: "Invalid phone number" }, "Invalid phone number"],
    [{}, "Failed to send code"],
  ])("shows any other failure as it is (%j), with no countdown", async (answer, text) => {
    installFakeFetch(() => jsonAnswer(400, answer));
    render(<PhoneStep onSuccess={() => undefined} />);
    typeNumber("5550100123");
    fireEvent.click(submitButton());
    await flush();
    // An answer without a message reads "Request failed: 400" from the request layer.
    expect(screen.getByRole("alert").textContent).toBe(text === "Failed to send code" ? "Request failed: 400" : text);
    expect(submitButton().textContent).toBe("Continue");
    typeNumber("555010012");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("drops the trunk zero for France and hands the number on 800 ms after the code was sent", async () => {
    const requests = installFakeFetch(() => jsonAnswer(200, { message: "sent" }));
    const onSuccess = vi.fn();
    render(<PhoneStep onSuccess={onSuccess} />);
    fireEvent.click(screen.getByRole("button", { name: /^Country/ }));
    fireEvent.click(screen.getByRole("option", { name: /FR/ }).querySelector("button")!);
    typeNumber("06 12 34 56 78");
    expect(screen.getByLabelText<HTMLInputElement>("Phone Number").value).toBe("061 234-5678");
    fireEvent.click(submitButton());
    await flush();

    expect(sentJson(requests[0])).toEqual({ phoneNumber: "+33612345678" });
    await advance(799);
    expect(onSuccess).not.toHaveBeenCalled();
    await advance(1);
    expect(onSuccess).toHaveBeenCalledWith("+33612345678");
  });

  it("enables Continue only once the country's digit count is reached", () => {
    render(<PhoneStep onSuccess={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: /^Country/ }));
    fireEvent.click(screen.getByRole("option", { name: /CN/ }).querySelector("button")!);
    typeNumber("1380013800");
    expect((submitButton() as HTMLButtonElement).disabled).toBe(true);
    typeNumber("138001380001");
    expect(screen.getByLabelText<HTMLInputElement>("Phone Number").value).toBe("138 001-38000");
    expect((submitButton() as HTMLButtonElement).disabled).toBe(false);
  });
});

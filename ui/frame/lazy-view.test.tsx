import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Component } from "react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lazyView, ViewLoadBoundary } from "./lazy-view";

afterEach(cleanup);

const placeholder = <p>Loading view</p>;

function Greeting({ name }: { name: string }) {
  return <p>{`Hello ${name}`}</p>;
}

class Outer extends Component<{ children: ReactNode }, { caught: string | null }> {
  override state = { caught: null as string | null };
  static getDerivedStateFromError(error: unknown) {
    return { caught: error instanceof Error ? error.message : String(error) };
  }
  override render() {
    return this.state.caught === null ? this.props.children : <p>{`outer caught: ${this.state.caught}`}</p>;
  }
}

/** Rendered inside an awaited act, so that React hears of the code arriving. */
async function shown(view: ReactNode) {
  await act(() => {
    render(
      <Outer>
        <ViewLoadBoundary>{view}</ViewLoadBoundary>
      </Outer>,
    );
    return Promise.resolve();
  });
}

describe("views loaded on demand", () => {
  it("show their placeholder until their code arrives, then the view with its props", async () => {
    let arrive: (view: typeof Greeting) => void = () => undefined;
    const View = lazyView(() => new Promise<typeof Greeting>((resolve) => (arrive = resolve)), placeholder);
    await shown(<View name="Ada" />);
    expect(screen.getByText("Loading view")).toBeDefined();
    await act(() => {
      arrive(Greeting);
      return Promise.resolve();
    });
    expect(await screen.findByText("Hello Ada")).toBeDefined();
  });

  it("report a failed fetch with a way to try again, which fetches again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const importer = vi
      .fn<() => Promise<typeof Greeting>>()
      .mockRejectedValueOnce(new TypeError("Failed to fetch dynamically imported module"))
      .mockResolvedValueOnce(Greeting);
    const View = lazyView(importer, placeholder);
    await shown(<View name="Ada" />);

    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("This view could not be loaded");
    expect(screen.queryByText("Hello Ada")).toBeNull();
    // A failure is reported, not fetched again behind the person's back.
    expect(importer).toHaveBeenCalledTimes(1);

    await act(() => {
      fireEvent.click(screen.getByRole("button", { name: "Try again" }));
      return Promise.resolve();
    });
    expect(await screen.findByText("Hello Ada")).toBeDefined();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(importer).toHaveBeenCalledTimes(2);
  });

  it("fetch once however often they are hinted at, and then show at once", async () => {
    const importer = vi.fn(() => Promise.resolve(Greeting));
    const View = lazyView(importer, placeholder);
    await Promise.all([View.preload(), View.preload()]);
    await shown(<View name="Bo" />);
    // Already fetched: no loading block in between.
    expect(screen.getByText("Hello Bo")).toBeDefined();
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it("leave faults of the view itself to whoever handles them above", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    function Broken(): ReactNode {
      throw new Error("broken view");
    }
    const View = lazyView(() => Promise.resolve(Broken), placeholder);
    await shown(<View />);
    expect(await screen.findByText("outer caught: broken view")).toBeDefined();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

/**
 * Views that load their code when first shown. Each area is a file of its own in the build, so
 * starting the interface and signing in read only the frame; a view's file is fetched the first
 * time it is shown (or hinted at), and kept for the rest of the run.
 */
import { Component, useEffect, useState } from "react";
import type { ComponentType, ReactNode } from "react";

/** A view's code could not be fetched: a network or packing fault, not a fault of the view. */
export class ViewLoadError extends Error {
  /**
   * The failure is kept, so that showing the view again reports it instead of fetching in a loop;
   * this forgets it, and the next showing fetches afresh.
   */
  readonly forget: () => void;

  constructor(cause: unknown, forget: () => void) {
    super(`The view could not be loaded: ${cause instanceof Error ? cause.message : String(cause)}`, { cause });
    this.name = "ViewLoadError";
    this.forget = forget;
  }
}

export interface LazyView<Props extends object> {
  (props: Props): ReactNode;
  /** Starts fetching the view's code, once; a failure stands until its `forget` is called. */
  preload(): Promise<ComponentType<Props>>;
}

/**
 * `placeholder` stands in while the code is on the way. The view waits in a state of its own
 * rather than suspending: React holds revealed suspended content back for a moment to batch
 * reveals, which would cost every first showing of a view that much, however fast its code came.
 */
export function lazyView<Props extends object>(
  importer: () => Promise<ComponentType<Props>>,
  placeholder: ReactNode,
): LazyView<Props> {
  let loaded: ComponentType<Props> | undefined;
  let pending: Promise<ComponentType<Props>> | undefined;
  const preload = () => {
    pending ??= importer().then(
      (view) => {
        loaded = view;
        return view;
      },
      (failure: unknown) => {
        throw new ViewLoadError(failure, () => (pending = undefined));
      },
    );
    return pending;
  };
  function View(props: Props) {
    const [Ready, setReady] = useState(() => loaded);
    const [failure, setFailure] = useState<Error | null>(null);
    useEffect(() => {
      if (Ready !== undefined) return;
      let shown = true;
      preload().then(
        (view) => shown && setReady(() => view),
        (error: unknown) => shown && setFailure(error instanceof Error ? error : new Error(String(error))),
      );
      return () => {
        shown = false;
      };
    }, [Ready]);
    // Handed to the nearest ViewLoadBoundary, which offers to try again.
    if (failure !== null) throw failure;
    return Ready === undefined ? placeholder : <Ready {...props} />;
  }
  return Object.assign(View, { preload });
}

/** Fetches a view's code ahead of its first showing, as when the pointer rests on its entry. */
export function preloadQuietly(view: { preload(): Promise<unknown> } | undefined) {
  // A failed early fetch costs nothing: it is forgotten, and showing the view fetches again.
  view?.preload().catch((failure: unknown) => {
    if (failure instanceof ViewLoadError) failure.forget();
  });
}

interface BoundaryState {
  failure: { error: unknown } | null;
}

/**
 * Stands where a view whose code failed to arrive would be: the reason and a way to try again.
 * Any other fault is not a loading fault and goes on up unchanged.
 */
export class ViewLoadBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  override state: BoundaryState = { failure: null };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { failure: { error } };
  }

  override render() {
    const { failure } = this.state;
    if (failure === null) return this.props.children;
    if (!(failure.error instanceof ViewLoadError)) throw failure.error;
    return (
      <div role="alert" className="flex h-48 flex-col items-center justify-center gap-3 text-sm text-quiet">
        <p>This view could not be loaded. Check the connection and try again.</p>
        <button
          type="button"
          onClick={() => {
            if (failure.error instanceof ViewLoadError) failure.error.forget();
            this.setState({ failure: null });
          }}
          className="rounded-lg border border-white/10 px-3 py-1.5 text-slate-200 hover:bg-white/5"
        >
          Try again
        </button>
      </div>
    );
  }
}

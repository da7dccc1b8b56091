/** Writes a new post, optionally attached to one of the user's events. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { Check, Send } from "lucide-react";
import { useState } from "react";
import type { FormEvent } from "react";
import type { BackendId } from "../backend/index";
import { Panel } from "../frame/panel";
import { myEventsQuery } from "../frame/queries";
import type { ViewContext } from "../frame/view-context";
import { failureText } from "./failure-text";
import { createPostMutation } from "./social-queries";

/** The selector's value for "No event"; event ids are never empty. */
const NO_EVENT = "";

/** Event ids travel as numbers where they are numeric, as the backend hands them out. */
function eventIdOf(choice: string): BackendId | undefined {
  if (choice === NO_EVENT) return undefined;
  const number = Number(choice);
  return Number.isSafeInteger(number) ? number : choice;
}

function Posted({ navigate }: Pick<ViewContext, "navigate">) {
  return (
    <div className="flex flex-col items-center gap-4 py-16 text-center">
      <span className="flex size-16 items-center justify-center rounded-full bg-emerald-500/15 text-emerald-400">
        <Check size={32} aria-hidden="true" />
      </span>
      <h2 className="text-xl font-semibold text-white">Posted!</h2>
      <button
        type="button"
        onClick={() => navigate("feed")}
        className="rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-500"
      >
        View Feed
      </button>
    </div>
  );
}

export function CreatePostView({ navigate }: Pick<ViewContext, "navigate">) {
  const [text, setText] = useState("");
  const [eventChoice, setEventChoice] = useState(NO_EVENT);
  const [isPublic, setIsPublic] = useState(true);
  const [failure, setFailure] = useState("");
  const { data: events } = useQuery(myEventsQuery);
  const posting = useMutation(createPostMutation);
  const trimmed = text.trim();
  const choosable = (events ?? []).filter((event) => event.id !== undefined && event.id !== null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || posting.isPending) return;
    setFailure("");
    const eventId = eventIdOf(eventChoice);
    posting.mutate(
      { text: trimmed, isPublic, ...(eventId === undefined ? {} : { eventId }) },
      {
        onError: (reason) => {
          console.error("Create post failed:", reason);
          setFailure(failureText("Could not post", reason));
        },
      },
    );
  };

  return (
    <div className="flex flex-col gap-5 p-6">
      <h1 className="text-2xl font-semibold text-white">Create Post</h1>
      <Panel className="mx-auto w-full max-w-xl p-5">
        {posting.isSuccess ? (
          <Posted navigate={navigate} />
        ) : (
          <form onSubmit={submit} className="flex flex-col gap-4">
            <textarea
              rows={6}
              aria-label="Post text"
              placeholder="What's happening?"
              value={text}
              onChange={(change) => setText(change.target.value)}
              className="resize-none rounded-lg border border-white/10 bg-white/[0.03] p-3 text-sm text-white placeholder:text-slate-400 focus:border-white/25 focus:outline-none"
            />
            {choosable.length > 0 && (
              <label className="flex flex-col gap-1.5 text-sm text-slate-300">
                Attach Event (optional)
                <select
                  value={eventChoice}
                  onChange={(change) => setEventChoice(change.target.value)}
                  className="h-9 rounded-lg border border-white/10 bg-neutral-900 px-2 text-sm text-white focus:border-white/25 focus:outline-none"
                >
                  <option value={NO_EVENT}>No event</option>
                  {choosable.map((event) => (
                    <option key={String(event.id)} value={String(event.id)}>
                      {event.name ?? ""}
                    </option>
                  ))}
                </select>
              </label>
            )}
            <label className="flex w-fit items-center gap-2 text-sm text-slate-300">
              <input
                type="checkbox"
                checked={isPublic}
                onChange={(change) => setIsPublic(change.target.checked)}
                className="size-4 accent-blue-600"
              />
              Public
            </label>
            <button
              type="submit"
              disabled={trimmed === "" || posting.isPending}
              className="flex h-10 items-center justify-center gap-2 rounded-lg bg-blue-600 text-sm font-medium text-white hover:bg-blue-500 disabled:opacity-40"
            >
              <Send size={15} aria-hidden="true" />
              {posting.isPending ? "Posting..." : "Post"}
            </button>
            {failure !== "" && (
              <p role="alert" className="text-sm text-red-400">
                {failure}
              </p>
            )}
          </form>
        )}
      </Panel>
    </div>
  );
}

/**
 * The four-step wizard that creates an event and publishes it, ending on a success screen. A
 * publish that fails after the event was created is retried on its own: the new event's id is
 * kept, so a second try never creates a second event.
 */
import { useQuery } from "@tanstack/react-query";
import { Check } from "lucide-react";
import { useState } from "react";
import { createEventApi } from "../backend/index";
import type { BackendId } from "../backend/index";
import { errorMessageOf } from "../frame/error-message";
import { Panel } from "../frame/panel";
import { myEventsQuery, myVenuesQuery } from "../frame/queries";
import { invalidateQueries } from "../frame/query-cache";
import type { ViewContext } from "../frame/view-context";
import { BasicInfoStep, DateTimeStep, DetailsStep } from "./draft-fields";
import { START_DRAFT, canSubmit, createBody, endsBeforeStart, hasName } from "./event-draft";
import type { EventDraft } from "./event-draft";
import { ReviewStep } from "./review-step";
import { StepBar } from "./step-bar";

const LAST_STEP = 4;

type Phase = "editing" | "creating" | "publishing" | "done";

const BUTTON = "rounded-lg px-4 py-2 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-50";

export function CreateEventView({ navigate }: Pick<ViewContext, "navigate">) {
  const { data: venues } = useQuery(myVenuesQuery);
  const [draft, setDraft] = useState<EventDraft>({ ...START_DRAFT });
  const [step, setStep] = useState(1);
  const [doorCoverText, setDoorCoverText] = useState("");
  const [phase, setPhase] = useState<Phase>("editing");
  const [createdId, setCreatedId] = useState<BackendId | null>(null);
  const [failure, setFailure] = useState("");
  const change = (fields: Partial<EventDraft>) => setDraft((current) => ({ ...current, ...fields }));

  const submit = async () => {
    setFailure("");
    let eventId = createdId;
    try {
      if (eventId === null) {
        setPhase("creating");
        const created = await createEventApi.create(createBody(draft));
        if (created.id === undefined || created.id === null) throw new Error("The new event came back without an id");
        eventId = created.id;
        setCreatedId(eventId);
        void invalidateQueries(myEventsQuery.queryKey);
      }
      setPhase("publishing");
      await createEventApi.publish(eventId);
      void invalidateQueries(myEventsQuery.queryKey);
      setPhase("done");
    } catch (failed) {
      console.error("Create failed:", failed);
      const reason = errorMessageOf(failed) || "Please try again.";
      setFailure(
        eventId === null
          ? `The event could not be created. ${reason}`
          : `Your event was saved as a draft but could not be published. ${reason} Try again to publish it.`,
      );
      setPhase("editing");
    }
  };

  if (phase === "done") {
    return (
      <div className="flex flex-col items-center gap-4 p-16 text-center">
        <div className="flex size-16 items-center justify-center rounded-full bg-emerald-500/20 text-emerald-400">
          <Check size={32} aria-hidden="true" />
        </div>
        <h1 className="text-2xl font-semibold text-white">Event Created!</h1>
        <p className="text-quiet">Your event has been published.</p>
        <button type="button" className={`${BUTTON} bg-blue-600 text-white`} onClick={() => navigate("dashboard")}>
          Back to Dashboard
        </button>
      </div>
    );
  }

  const busy = phase !== "editing";
  const nextDisabled = (step === 1 && !hasName(draft)) || (step === 2 && endsBeforeStart(draft));
  const submitLabel =
    phase === "creating"
      ? "Creating..."
      : phase === "publishing"
        ? "Publishing..."
        : createdId === null
          ? "Create & Publish"
          : "Publish";

  return (
    <div className="mx-auto flex max-w-2xl flex-col gap-6 p-6">
      <h1 className="text-2xl font-semibold text-white">Create Event</h1>
      <StepBar current={step} onChoose={setStep} />
      <Panel className="flex flex-col gap-4 p-6">
        {step === 1 ? <BasicInfoStep draft={draft} change={change} /> : null}
        {step === 2 ? <DateTimeStep draft={draft} change={change} /> : null}
        {step === 3 ? (
          <DetailsStep
            draft={draft}
            change={change}
            venues={venues ?? []}
            doorCoverText={doorCoverText}
            setDoorCoverText={setDoorCoverText}
          />
        ) : null}
        {step === LAST_STEP ? <ReviewStep draft={draft} /> : null}
      </Panel>
      {failure !== "" ? (
        <p role="alert" className="text-sm text-red-400">
          {failure}
        </p>
      ) : null}
      <div className="flex justify-between">
        {step > 1 ? (
          <button
            type="button"
            className={`${BUTTON} border border-white/10 text-body`}
            onClick={() => setStep(step - 1)}
          >
            Back
          </button>
        ) : (
          <span />
        )}
        {step < LAST_STEP ? (
          <button
            type="button"
            className={`${BUTTON} bg-blue-600 text-white`}
            disabled={nextDisabled}
            onClick={() => setStep(step + 1)}
          >
            Next
          </button>
        ) : (
          <button
            type="button"
            className={`${BUTTON} bg-blue-600 text-white`}
            disabled={busy || !canSubmit(draft)}
            onClick={() => void submit()}
          >
            {submitLabel}
          </button>
        )}
      </div>
    </div>
  );
}

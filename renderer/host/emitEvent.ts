/**
 * The body of the one function the host calls in a page for each event it sends, with the
 * event's name and its payload's JSON text as the arguments `event` and `payload`
 * (Backend::Native::emit). One constant body: the engine compiles it once.
 */
import { dispatchName, type Dispatch } from './hostObject';

declare const event: string;
declare const payload: string;

const dispatch = (window as unknown as Record<string, Dispatch | undefined>)[dispatchName];
if (dispatch) dispatch(event, JSON.parse(payload));
